// The chunk index published beside a large file of a release: the parameters it was cut with and
// each chunk's offset, length and SHA-256, in a compact binary form with a version number
// (docs/hosting.md describes the bytes).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "update/content_chunks.h"

namespace kestrune {

// The averages an index may name, from the smallest a publisher may move to up to the one it writes
// today, each with the minimum and maximum chunk_parameters_for gives: the launcher holds a record
// per chunk and asks for chunks in ranges, so what an index names bounds the memory it takes.
inline constexpr std::uint32_t smallest_index_average = 8 * 1024;
inline constexpr std::uint32_t largest_index_average = default_chunk_parameters.average_size;
// The longest chunk an index can name.
inline constexpr std::uint32_t longest_index_chunk = chunk_parameters_for(largest_index_average).max_size;

struct ChunkIndex {
    ChunkParameters parameters;
    std::uint64_t file_size = 0;
    std::vector<Chunk> chunks;  // in file order, covering [0, file_size) without gaps
};

// The bytes of the index.
std::string encode_chunk_index(const ChunkIndex& index);

// Reads an index. Throws std::runtime_error with a readable message for anything but a whole,
// consistent index of a known version: another format or version, sizes other than
// chunk_parameters_for an average from smallest_index_average to largest_index_average, chunks that
// leave gaps, overlap or break the sizes, a total that differs from the file size, missing or
// trailing bytes.
ChunkIndex decode_chunk_index(std::string_view bytes);

// The most bytes the index of a file of `file_size` bytes can take when cut with `parameters`,
// for checking the room a release needs before writing it.
std::uint64_t largest_chunk_index_size(std::uint64_t file_size, const ChunkParameters& parameters);

// The index file's name beside the file it describes: "<path>.chunks".
std::string chunk_index_path(std::string_view file_path);

}  // namespace kestrune
