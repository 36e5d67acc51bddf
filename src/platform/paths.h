// Conversions between UTF-8 text and filesystem paths, the same on Windows and Linux.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace kestrune {

std::filesystem::path path_from_utf8(std::string_view text);
std::string path_to_utf8(const std::filesystem::path& path);

}  // namespace kestrune
