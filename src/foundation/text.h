// Small text helpers shared across the launcher (ASCII-only case rules, Python-like trimming).
#pragma once

#include <string>
#include <string_view>

namespace kestrune {

// Removes surrounding white space (space, tab, line breaks, vertical tab, form feed).
std::string trim(std::string_view text);
std::string to_lower_ascii(std::string_view text);
bool starts_with_ignoring_case(std::string_view text, std::string_view prefix);
bool ends_with_ignoring_case(std::string_view text, std::string_view suffix);

}  // namespace kestrune
