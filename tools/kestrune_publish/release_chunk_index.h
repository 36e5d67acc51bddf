// The chunk index published beside each large file of a file-by-file release, with which a
// launcher fetches only the parts of the file that changed (update/chunk_index.h).
#pragma once

#include <filesystem>
#include <string>

#include "build_scan.h"

namespace kestrune {

// Whether `file` gets a chunk index: it is at least chunked_file_threshold bytes long.
bool gets_chunk_index(const BuildFile& file);

struct FileDigests {
    std::string file_sha256;
    std::string index_sha256;  // of its chunk index's bytes; empty for a file without one
};

// Reads `file` once, cutting it with the sizes chunk_parameters_for_file gives and hashing it whole, and writes its
// index to `index_file`. Throws std::runtime_error with a readable message.
FileDigests write_chunk_index(const std::filesystem::path& file, const std::filesystem::path& index_file);

}  // namespace kestrune
