// The chunk index published beside a large file of a release: the parameters it was cut with and
// each chunk's length and SHA-256 (version 1: the whole digest and the offset; version 2, written
// today: the digest's first bytes only), in a compact binary form with a version number
// (docs/hosting.md describes the bytes).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "update/content_chunks.h"

namespace kestrune {

// The averages an index may name, from the one the publisher writes for most files up to the one
// it writes for the largest (and wrote for all before version 2), each with the minimum and maximum
// chunk_parameters_for gives: the launcher holds a record per chunk and asks for chunks in ranges,
// so what an index names bounds the memory it takes.
inline constexpr std::uint32_t smallest_index_average = default_chunk_parameters.average_size;
inline constexpr std::uint32_t largest_index_average = 64 * 1024;
// The longest chunk an index can name.
inline constexpr std::uint32_t longest_index_chunk = chunk_parameters_for(largest_index_average).max_size;

// The most chunks an index may list: as many as a version 1 index (44 bytes a chunk) could list in
// the 64 MiB an index's body may take. Version 2's 12-byte records would otherwise let the same
// bytes name almost four times as many, each a record in the launcher's memory.
inline constexpr std::uint64_t most_index_chunks = 1'500'000;

// How many of a chunk's SHA-256 bytes a version 2 index keeps. A chunk is only looked up by them:
// two chunks may share them, so a match is a candidate, and only the whole file's SHA-256 decides.
// With 64 bits and at most most_index_chunks chunks on either side, an accidental match is about
// one in eight million per update of the largest file, and then costs the whole file's download, never a wrong file.
inline constexpr std::uint32_t chunk_digest_prefix = 8;

struct ChunkIndex {
    ChunkParameters parameters;
    std::uint64_t file_size = 0;
    std::vector<Chunk> chunks;  // in file order, covering [0, file_size) without gaps
    // How many leading bytes of each chunk's `sha256` the index holds, the rest being zero: 32 in
    // version 1, chunk_digest_prefix in version 2. Encoding writes version 2 unless it is 32.
    std::uint32_t digest_size = chunk_digest_prefix;
};

// What `index` holds of a chunk's full SHA-256 `digest`: its first digest_size bytes, the rest
// zeroed. Equal to a chunk's `sha256` in the index when the bytes are (probably) that chunk's.
Sha256Bytes index_digest(const ChunkIndex& index, const Sha256Bytes& digest);

// The sizes the publisher cuts a file of `file_size` bytes with: default_chunk_parameters, or the
// next larger average for files so large that chunks of the minimum size could pass most_index_chunks
// (beyond 3 GB with the default), up to largest_index_average.
ChunkParameters chunk_parameters_for_file(std::uint64_t file_size);

// The bytes of the index.
std::string encode_chunk_index(const ChunkIndex& index);

// Reads an index of version 1 or 2. Throws std::runtime_error with a readable message for anything
// but a whole, consistent index of a known version: another format or version, sizes other than
// chunk_parameters_for an average from smallest_index_average to largest_index_average, chunks that
// leave gaps, overlap or break the sizes, more than most_index_chunks chunks, a total that differs
// from the file size, missing or trailing bytes.
ChunkIndex decode_chunk_index(std::string_view bytes);

// The most bytes the version 2 index of a file of `file_size` bytes can take when cut with
// `parameters`, for checking the room a release needs before writing it.
std::uint64_t largest_chunk_index_size(std::uint64_t file_size, const ChunkParameters& parameters);

// The index file's name beside the file it describes: "<path>.chunks".
std::string chunk_index_path(std::string_view file_path);

}  // namespace kestrune
