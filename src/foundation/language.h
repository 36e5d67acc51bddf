// Language codes and the rules that turn any value into one ("fr" or "en").
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace kestrune {

// The language of the user's system locale: "fr" when its name starts with "fr", else "en";
// "fr" when the locale cannot be queried at all.
std::string detect_system_language();

// "fr" or "en" when the value is one of them (case and surrounding blanks ignored); anything
// else, including a missing or non-text value, gives the detected system language.
std::string clean_language(std::string_view value);
std::string clean_language(const nlohmann::ordered_json& value);
inline std::string clean_language(const std::string& value) { return clean_language(std::string_view(value)); }
inline std::string clean_language(const char* value) { return clean_language(std::string_view(value)); }

}  // namespace kestrune
