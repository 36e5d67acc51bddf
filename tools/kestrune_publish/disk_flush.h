// Putting what a run wrote on the disk before a rename makes it reachable: after a power cut, a name
// that a web server serves must never lead to a file whose bytes were still in the system's cache.
#pragma once

#include <filesystem>

namespace kestrune {

// Flushes the file's bytes to the disk. Throws std::runtime_error naming the file.
void flush_file(const std::filesystem::path& file);

// Flushes the folder's entries (the names created or renamed in it) to the disk. On Windows this
// does nothing: there is no call that flushes a folder, and NTFS keeps its entries in its journal.
// Throws std::runtime_error naming the folder.
void flush_folder(const std::filesystem::path& folder);

// Flushes every file below `root` on up to `jobs` threads, then every folder, `root` included.
void flush_tree(const std::filesystem::path& root, unsigned jobs);

}  // namespace kestrune
