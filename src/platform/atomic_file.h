// Replacing a file whole, so that a crash or a full disk never leaves it half written.
#pragma once

#include <filesystem>
#include <string>

namespace kestrune {

// Replaces `file` by `content` through a temporary file in the same folder renamed over it,
// so a crash or a full disk never leaves a truncated file. Throws std::runtime_error.
void write_file_atomically(const std::filesystem::path& file, const std::string& content);

}  // namespace kestrune
