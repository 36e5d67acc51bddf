// The system locale names that language detection starts from.
#pragma once

#include <string>

namespace kestrune::platform {

// Name of the character-classification locale the process takes from the user's environment,
// without its code page ("fr_FR" from "fr_FR.UTF-8"); empty when there is none.
std::string process_locale_name();

// The user's default locale as a language-and-region name ("fr-FR"); empty when unknown.
std::string user_default_locale_name();

}  // namespace kestrune::platform
