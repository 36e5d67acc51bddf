// SHA-256 of game files and their comparison with a release's digests.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace kestrune {

// Lower-case hexadecimal SHA-256 of the file's bytes, read in 1 MiB pieces. Throws
// std::runtime_error (readable message naming the file) when it cannot be read.
std::string calculate_sha256(const std::filesystem::path& file);

// False when nothing is at `file`; otherwise whether its digest equals `expected` lower-cased
// (not trimmed). Throws when the file exists but cannot be read.
bool file_is_valid(const std::filesystem::path& file, std::string_view expected);

}  // namespace kestrune
