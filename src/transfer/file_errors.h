// Readable errors for failed file-system operations: what was attempted, on which path, and why.
#pragma once

#include <filesystem>
#include <string_view>
#include <system_error>

namespace kestrune {

// Throws std::runtime_error "<what> <path>: <reason>", e.g. "Cannot create the folder /x: Permission denied";
// platform::DiskFull (disk_space.h) when the reason is a full disk, so that the run can say so.
[[noreturn]] void throw_file_error(std::string_view what, const std::filesystem::path& path,
                                   const std::error_code& error);

// create_directories with a readable error.
void create_folders(const std::filesystem::path& folder);

}  // namespace kestrune
