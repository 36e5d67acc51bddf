// The launcher's versions: dotted non-negative integers, compared number by number.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace kestrune {

// "1.10.0" as {1, 10, 0}; std::nullopt for anything else: empty parts, signs, spaces, letters, or a
// part of more than nine digits.
std::optional<std::vector<unsigned long>> parse_launcher_version(std::string_view text);

// Whether `candidate` is strictly newer than `own`, number by number, a missing part counting as 0
// (so 1.1 and 1.1.0 are the same version). False when either is not a version.
bool launcher_version_newer(std::string_view candidate, std::string_view own);

}  // namespace kestrune
