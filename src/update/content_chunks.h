// Content-defined chunks of a large game file: cut points chosen by a rolling hash of the bytes
// themselves, so an insertion or a change moves only the chunks around it. The publisher cuts each
// large file of a release and lists the chunks in an index (chunk_index.h); the launcher cuts the
// old copy it holds the same way and fetches only the chunks it lacks.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace kestrune {

// Sizes in bytes. A cut is never made before `min_size` nor after `max_size`; `average_size`, a
// power of two, is what a chunk of random bytes measures on average, plus a little for the bytes
// before `min_size` that cannot end it (9.2 KB with the default sizes).
struct ChunkParameters {
    std::uint32_t min_size = 0;
    std::uint32_t average_size = 0;
    std::uint32_t max_size = 0;
    bool operator==(const ChunkParameters&) const = default;
};

// The sizes for an average: a quarter of it at least, four times it at most (docs/hosting.md
// explains the choice). Launchers read indexes cut with these proportions only (chunk_index.h).
constexpr ChunkParameters chunk_parameters_for(std::uint32_t average_size) {
    return {average_size / 4, average_size, average_size * 4};
}

// What the publisher uses for files up to a few gigabytes (chunk_parameters_for_file): small
// chunks, so that a change of a few bytes costs a few kilobytes around it (docs/hosting.md).
inline constexpr ChunkParameters default_chunk_parameters = chunk_parameters_for(8 * 1024);

// Files of at least this size get a chunk index.
inline constexpr std::uintmax_t chunked_file_threshold = 4u << 20;

// Throws std::runtime_error with a readable message when `parameters` cannot be cut with: sizes
// out of order, an average that is not a power of two, or sizes outside what an index may name.
void check_chunk_parameters(const ChunkParameters& parameters);

using Sha256Bytes = std::array<unsigned char, 32>;

struct Chunk {
    std::uint64_t offset = 0;
    std::uint32_t length = 0;
    Sha256Bytes sha256{};
    bool operator==(const Chunk&) const = default;
};

struct CutFile {
    std::vector<Chunk> chunks;  // in file order, covering the file without gaps
    std::string sha256;         // the whole file's digest (lower-case hex), when asked for
};

// Reads `file` once and cuts it into chunks with their SHA-256 digests; `with_file_digest` also
// gives the whole file's digest from the same read. An empty file has no chunks. Throws
// std::runtime_error naming the file when it cannot be read.
CutFile cut_file(const std::filesystem::path& file, const ChunkParameters& parameters, bool with_file_digest = false);

// The same cut, each chunk handed to `on_chunk` in file order, one call at a time (from a thread of
// the cut's own but for the last), and none kept: the memory the cut takes stays the same whatever
// the file's size. An exception from `on_chunk` ends the cut and is rethrown.
void cut_file(const std::filesystem::path& file, const ChunkParameters& parameters,
              const std::function<void(const Chunk&)>& on_chunk);

// The cut points of `size` bytes held in memory, as lengths in order (for tests and the publisher's
// checks; cut_file gives the same cuts for the same bytes).
std::vector<std::uint32_t> cut_lengths(const unsigned char* data, std::size_t size, const ChunkParameters& parameters);

}  // namespace kestrune
