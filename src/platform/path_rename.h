// Renaming a file or folder in place, with the system's own reason when it fails.
#pragma once

#include <filesystem>
#include <system_error>

#include "platform/held_file_retry.h"

namespace kestrune::platform {

// Renames `from` to `to` (which must not exist). Returns the system's error: on Windows the
// GetLastError code in std::system_category, since MinGW's std::filesystem::rename reports every
// failure as EACCES or EIO, and a move across volumes could no longer be told (is_cross_device).
std::error_code rename_path(const std::filesystem::path& from, const std::filesystem::path& to);

// Renames the file `from` over `to`, replacing what is there, in one step on the same volume. A file
// that another program holds for a moment (held_file_retry.h) is waited for. The error as above.
std::error_code replace_file(const std::filesystem::path& from, const std::filesystem::path& to,
                             const HeldFileWait& wait = {});

}  // namespace kestrune::platform
