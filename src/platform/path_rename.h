// Renaming a file or folder in place, with the system's own reason when it fails.
#pragma once

#include <filesystem>
#include <system_error>

namespace kestrune::platform {

// Renames `from` to `to` (which must not exist). Returns the system's error: on Windows the
// GetLastError code in std::system_category, since MinGW's std::filesystem::rename reports every
// failure as EACCES or EIO, and a move across volumes could no longer be told (is_cross_device).
std::error_code rename_path(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace kestrune::platform
