// The settings page's own small catalogue in French and English, separate from the main one, and
// its lookup: an unexpected language means French here, never the system's language.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "foundation/catalogue.h"

namespace kestrune {

// Language code -> key -> text; both languages hold the same 26 keys.
const std::map<std::string, Messages, std::less<>>& SETTINGS_LANG();

// The page's language for the launcher's `current_language`: "en" or "fr", French for anything
// the settings catalogue does not hold (an empty value included).
std::string settings_language(std::string_view current_language);

// The text of `key` in `language`, else in French, else the key itself; placeholders are filled
// only when arguments are given.
std::string settings_tr(std::string_view language, std::string_view key, const TrArgs& args = {});

}  // namespace kestrune
