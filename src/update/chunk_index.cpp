/*
 * Turns a ChunkIndex into its binary form and back, and picks the chunk sizes that keep an index
 * within most_index_chunks. Encoding appends little-endian fields with put; decoding takes the
 * same fields in the same order through FieldReader, so a change to one side needs the same change
 * to the other. Decoding trusts nothing it reads: header, parameters, chunk count and byte count
 * are settled before the records are read, then each chunk is checked against the end of the one
 * before it. Whatever fails there leaves through refuse as a std::runtime_error.
 */
#include "update/chunk_index.h"

#include <algorithm>
#include <stdexcept>

namespace kestrune {

namespace {

constexpr std::string_view magic = "KSCHUNKS";
// Version 1: offset (8), length (4) and the whole SHA-256 per chunk. Version 2: the length and the
// digest's first chunk_digest_prefix bytes; offsets follow from the lengths.
constexpr std::uint32_t full_digest_version = 1;
constexpr std::uint32_t prefix_version = 2;
// Magic, version, the three chunk sizes, file size and chunk count: 40 bytes. The 8 in front is
// the length of `magic`.
constexpr std::size_t header_size = 8 + 4 + 3 * 4 + 8 + 8;
constexpr std::size_t full_digest_record_size = 8 + 4 + 32;
constexpr std::size_t prefix_record_size = 4 + chunk_digest_prefix;

// Lowest byte first, whatever the machine's own order: 0x0102 in 4 bytes becomes 02 01 00 00.
void put(std::string& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>(value >> (8 * i) & 0xff);
}

[[noreturn]] void refuse(const std::string& reason) { throw std::runtime_error("Invalid chunk index: " + reason); }

// Little-endian fields taken in order; the caller has checked that they are there.
class FieldReader {
public:
    explicit FieldReader(std::string_view bytes) : rest_(bytes) {}
    std::uint64_t take(int bytes) {
        std::uint64_t value = 0;
        // Going through unsigned char keeps a byte of 0x80 or more from counting as negative where
        // char is signed.
        for (int i = 0; i < bytes; ++i) value |= std::uint64_t{static_cast<unsigned char>(rest_[i])} << (8 * i);
        rest_.remove_prefix(static_cast<std::size_t>(bytes));
        return value;
    }
    std::uint32_t take_u32() { return static_cast<std::uint32_t>(take(4)); }
    // The result points into the bytes being decoded and copies nothing. Asking for more than
    // remaining() would make remove_prefix undefined, hence the size checks before the calls.
    std::string_view take_bytes(std::size_t size) {
        const std::string_view bytes = rest_.substr(0, size);
        rest_.remove_prefix(size);
        return bytes;
    }
    std::size_t remaining() const { return rest_.size(); }

private:
    std::string_view rest_;
};

// Checked before any chunk is read: sizes outside the window would let a site choose how many
// records the launcher keeps or how many bytes each range holds.
void check_index_parameters(const ChunkParameters& parameters) {
    try {
        check_chunk_parameters(parameters);
    } catch (const std::runtime_error& error) {
        // Rethrown through refuse so that the message names the chunk index like the others.
        refuse(error.what());
    }
    const std::uint32_t average = parameters.average_size;
    if (average < smallest_index_average || average > largest_index_average)
        refuse("the average chunk size " + std::to_string(average) + " is outside the " +
               std::to_string(smallest_index_average) + " to " + std::to_string(largest_index_average) +
               " bytes this launcher reads");
    // The average alone decides the other two sizes, so check_chunk can rely on max_size being one
    // this program would have chosen.
    if (const ChunkParameters expected = chunk_parameters_for(average); parameters != expected)
        refuse("with an average of " + std::to_string(average) +
               " bytes, the minimum and maximum chunk sizes must be " + std::to_string(expected.min_size) + " and " +
               std::to_string(expected.max_size) + ", not " + std::to_string(parameters.min_size) + " and " +
               std::to_string(parameters.max_size));
}

// The place of a chunk in a message, counted from 1 as a person reads.
std::string chunk_name(std::uint64_t index) { return "chunk " + std::to_string(index + 1); }

// `expected_offset` is where the previous chunk ended. With 5000 expected, an offset of 5200 is a
// gap of 200 bytes and one of 4900 an overlap of 100. Version 2 offsets are computed from that
// same end, so only a version 1 index can fail this first test.
void check_chunk(const Chunk& chunk, std::uint64_t index, std::uint64_t count, std::uint64_t expected_offset,
                 const ChunkParameters& parameters) {
    if (chunk.offset != expected_offset) {
        if (index == 0) refuse("the first chunk starts at " + std::to_string(chunk.offset) + ", not 0");
        refuse(chunk.offset > expected_offset
                   ? "a gap of " + std::to_string(chunk.offset - expected_offset) + " bytes before " + chunk_name(index)
                   : chunk_name(index) + " overlaps the one before by " +
                         std::to_string(expected_offset - chunk.offset) + " bytes");
    }
    // Needs its own test: the last chunk may be shorter than the minimum, and would otherwise pass
    // with no bytes.
    if (chunk.length == 0) refuse(chunk_name(index) + " is empty");
    if (chunk.length > parameters.max_size)
        refuse(chunk_name(index) + " is " + std::to_string(chunk.length) + " bytes long, more than the maximum " +
               std::to_string(parameters.max_size));
    if (chunk.length < parameters.min_size && index + 1 != count)
        refuse(chunk_name(index) + " is " + std::to_string(chunk.length) + " bytes long, less than the minimum " +
               std::to_string(parameters.min_size) + ", and is not the last");
}

}  // namespace

Sha256Bytes index_digest(const ChunkIndex& index, const Sha256Bytes& digest) {
    // Starts zeroed, so that whole arrays can be compared although only the leading bytes were
    // kept.
    Sha256Bytes kept{};
    std::copy_n(digest.begin(), std::min<std::size_t>(index.digest_size, digest.size()), kept.begin());
    return kept;
}

ChunkParameters chunk_parameters_for_file(std::uint64_t file_size) {
    std::uint32_t average = default_chunk_parameters.average_size;
    // Counts the worst case, every chunk at the minimum size plus a shorter last one: a quotient
    // of 1,499,999 still fits, 1,500,000 doubles the average. At largest_index_average the loop
    // ends whatever the count.
    while (average < largest_index_average &&
           file_size / chunk_parameters_for(average).min_size + 1 > most_index_chunks)
        average *= 2;
    return chunk_parameters_for(average);
}

// Checks only digest_size; the chunks must already be in order and without gaps, since version 2
// writes no offsets that could show otherwise.
std::string encode_chunk_index(const ChunkIndex& index) {
    const bool full = index.digest_size == Sha256Bytes{}.size();
    if (!full && index.digest_size != chunk_digest_prefix)
        throw std::invalid_argument("An index keeps 32 or " + std::to_string(chunk_digest_prefix) +
                                    " bytes of each digest, not " + std::to_string(index.digest_size));
    std::string out(magic);
    // For 100 chunks, 4440 bytes in version 1 and 1240 in version 2.
    out.reserve(header_size + index.chunks.size() * (full ? full_digest_record_size : prefix_record_size));
    put(out, full ? full_digest_version : prefix_version, 4);
    put(out, index.parameters.min_size, 4);
    put(out, index.parameters.average_size, 4);
    put(out, index.parameters.max_size, 4);
    put(out, index.file_size, 8);
    put(out, index.chunks.size(), 8);
    for (const Chunk& chunk : index.chunks) {
        if (full) put(out, chunk.offset, 8);
        put(out, chunk.length, 4);
        out.append(reinterpret_cast<const char*>(chunk.sha256.data()), index.digest_size);
    }
    return out;
}

ChunkIndex decode_chunk_index(std::string_view bytes) {
    if (bytes.size() < header_size)
        refuse(std::to_string(bytes.size()) + " bytes, fewer than its header's " + std::to_string(header_size));
    FieldReader in(bytes);
    if (in.take_bytes(magic.size()) != magic) refuse("it does not start with " + std::string(magic));
    const std::uint32_t version = in.take_u32();
    if (version != full_digest_version && version != prefix_version)
        refuse("format version " + std::to_string(version) + " is unknown; this program reads versions " +
               std::to_string(full_digest_version) + " and " + std::to_string(prefix_version));
    const bool full = version == full_digest_version;
    const std::size_t record_size = full ? full_digest_record_size : prefix_record_size;
    ChunkIndex index;
    index.digest_size = full ? static_cast<std::uint32_t>(Sha256Bytes{}.size()) : chunk_digest_prefix;
    index.parameters.min_size = in.take_u32();
    index.parameters.average_size = in.take_u32();
    index.parameters.max_size = in.take_u32();
    check_index_parameters(index.parameters);
    index.file_size = in.take(8);

    // Checked against the bytes at hand before anything is allocated for the chunks.
    const std::uint64_t count = in.take(8);
    if (count > most_index_chunks)
        refuse("it lists " + std::to_string(count) + " chunks, more than the " + std::to_string(most_index_chunks) +
               " this launcher takes");
    // Rounded down: 30 bytes left hold two 12-byte records, so a count of 3 is refused here and a
    // count of 2 below, for its 6 trailing bytes. With count at most room, that subtraction cannot
    // wrap.
    const std::uint64_t room = in.remaining() / record_size;
    if (count > room)
        refuse("it lists " + std::to_string(count) + " chunks but holds the bytes of " + std::to_string(room));
    if (const std::size_t trailing = in.remaining() - count * record_size; trailing != 0)
        refuse(std::to_string(trailing) + " bytes follow the last chunk");

    index.chunks.resize(count);
    std::uint64_t end = 0;
    for (std::uint64_t i = 0; i < count; ++i) {
        Chunk& chunk = index.chunks[i];
        chunk.offset = full ? in.take(8) : end;
        chunk.length = in.take_u32();
        const std::string_view digest = in.take_bytes(index.digest_size);
        std::copy(digest.begin(), digest.end(), chunk.sha256.begin());
        check_chunk(chunk, i, count, end, index.parameters);
        // Advanced only after the check, which compares with the previous end. The sum cannot
        // overflow 64 bits: at most 1,500,000 lengths of 32 bits each.
        end += chunk.length;
    }
    // An index without chunks passes only for a file of 0 bytes.
    if (end != index.file_size)
        refuse("the chunks cover " + std::to_string(end) + " bytes, but the file has " +
               std::to_string(index.file_size));
    return index;
}

// `min_size` must not be 0. A file of 10,000 bytes with a minimum of 2,000 gives 6 records, 112
// bytes with the header.
std::uint64_t largest_chunk_index_size(std::uint64_t file_size, const ChunkParameters& parameters) {
    // Every chunk but the last holds at least min_size bytes.
    return header_size + (file_size / parameters.min_size + 1) * prefix_record_size;
}

std::string chunk_index_path(std::string_view file_path) {
    std::string path(file_path);
    path += ".chunks";
    return path;
}

}  // namespace kestrune
