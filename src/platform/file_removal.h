// Removing the launcher's own files and folders without ever following a link, waiting for a file
// that another program holds for a moment (held_file_retry.h).
#pragma once

#include <filesystem>
#include <system_error>

#include "platform/held_file_retry.h"

namespace kestrune::platform {

// Removes a file, a link (never what it points to) or an empty folder. Nothing there is no error.
std::error_code remove_entry(const std::filesystem::path& path, const HeldFileWait& wait = {});

// Removes `path` and, for a folder, everything below it; links inside are removed as links. Goes on
// past an entry that cannot be removed and returns the first such error.
std::error_code remove_tree(const std::filesystem::path& path, const HeldFileWait& wait = {});

}  // namespace kestrune::platform
