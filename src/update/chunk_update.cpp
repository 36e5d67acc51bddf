#include "update/chunk_update.h"

#include <algorithm>
#include <deque>
#include <fstream>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/paths.h"
#include "transfer/download.h"
#include "transfer/file_errors.h"
#include "transfer/hashing.h"
#include "update/chunk_index.h"

namespace kestrune {

namespace {

namespace fs = std::filesystem;

// Neighbouring missing chunks are asked for as one range of at most this many bytes, and at most
// `ranges_ahead` ranges are asked for before the first is written: the bytes held in memory stay a
// few tens of megabytes whatever the file, while the connections stay busy.
constexpr std::uint64_t longest_range = 4u << 20;
constexpr std::size_t ranges_ahead = 8;

fs::path temporary_of(const fs::path& target) {
    fs::path temporary = target;
    temporary += ".download";
    return temporary;
}

std::string digest_key(const Sha256Bytes& digest) { return {digest.begin(), digest.end()}; }

Sha256Bytes sha256_bytes(const char* data, std::size_t size) {
    Sha256 digest;
    digest.update(data, size);
    return digest.raw_digest();
}

ChunkIndex fetch_index(const ReleaseEntry& entry) {
    const HttpResponse response = http_get(entry.chunks->url, {}, download_http_options());
    Sha256 digest;
    digest.update(response.body.data(), response.body.size());
    if (!digest_matches(digest.hex_digest(), entry.chunks->sha256))
        throw std::runtime_error("The chunk index " + entry.chunks->url + " does not match its digest");
    ChunkIndex index = decode_chunk_index(response.body);
    return index;
}

// Which chunks of `index` an interrupted download already holds at their place: it was assembled at
// the final offsets, or is the start of a whole download.
std::vector<bool> chunks_in_place(const fs::path& file, const ChunkIndex& index) {
    std::vector<bool> found(index.chunks.size(), false);
    std::error_code error;
    const auto size = fs::file_size(file, error);
    if (error) return found;
    std::ifstream in(file, std::ios::binary);
    if (!in) return found;
    std::vector<char> piece;
    for (std::size_t i = 0; i < index.chunks.size(); ++i) {
        const Chunk& chunk = index.chunks[i];
        if (chunk.offset + chunk.length > size) break;
        piece.resize(chunk.length);
        if (!in.read(piece.data(), chunk.length)) break;
        found[i] = sha256_bytes(piece.data(), piece.size()) == chunk.sha256;
    }
    return found;
}

struct Range {
    std::size_t first_chunk = 0;
    std::size_t end_chunk = 0;  // one past the last
    std::uint64_t first = 0;
    std::uint64_t last = 0;
};

// The missing chunks as ranges: neighbours merged, each at most `longest_range` long (a chunk
// longer than that stands alone).
std::vector<Range> missing_ranges(const ChunkIndex& index, const std::vector<bool>& missing) {
    std::vector<Range> ranges;
    for (std::size_t i = 0; i < index.chunks.size(); ++i) {
        if (!missing[i]) continue;
        const Chunk& chunk = index.chunks[i];
        const std::uint64_t end = chunk.offset + chunk.length - 1;
        if (!ranges.empty() && ranges.back().end_chunk == i && end - ranges.back().first < longest_range) {
            ranges.back().end_chunk = i + 1;
            ranges.back().last = end;
        } else {
            ranges.push_back({i, i + 1, chunk.offset, end});
        }
    }
    return ranges;
}

// The temporary file, opened for writing at any place without losing what it holds.
class AssembledFile {
public:
    AssembledFile(fs::path file, std::uint64_t size) : file_(std::move(file)) {
        if (!fs::exists(file_)) std::ofstream(file_, std::ios::binary).close();
        std::error_code error;
        fs::resize_file(file_, size, error);
        if (error) throw_file_error("Cannot write", file_, error);
        out_.open(file_, std::ios::binary | std::ios::in | std::ios::out);
        if (!out_) throw_file_error("Cannot write", file_, std::make_error_code(std::errc::io_error));
    }
    void write(std::uint64_t offset, const char* data, std::size_t size) {
        out_.seekp(static_cast<std::streamoff>(offset));
        if (!out_.write(data, static_cast<std::streamsize>(size)))
            throw_file_error("Cannot write", file_, std::make_error_code(std::errc::io_error));
    }
    void close() {
        out_.close();
        if (!out_) throw_file_error("Cannot write", file_, std::make_error_code(std::errc::io_error));
    }

private:
    fs::path file_;
    std::fstream out_;
};

}  // namespace

bool can_update_from_chunks(const ReleaseEntry& entry) {
    if (!entry.chunks || !entry.target) return false;
    std::error_code error;
    return fs::is_regular_file(*entry.target, error) || fs::is_regular_file(temporary_of(*entry.target), error);
}

void update_from_chunks(const ReleaseEntry& entry, ParallelDownloads& transfers,
                        const std::function<std::size_t()>& next_range_id) {
    const fs::path& target = *entry.target;
    const fs::path temporary = temporary_of(target);
    const ChunkIndex index = fetch_index(entry);

    // Where each chunk comes from: already in place in the temporary file, copied from the old
    // file, or fetched.
    std::vector<bool> missing = chunks_in_place(temporary, index);
    missing.flip();
    std::unordered_map<std::string, std::uint64_t> old_chunks;  // digest -> offset in the old file
    std::error_code error;
    if (fs::is_regular_file(target, error)) {
        for (const Chunk& chunk : cut_file(target, index.parameters).chunks)
            old_chunks.emplace(digest_key(chunk.sha256), chunk.offset);
    }
    std::vector<std::pair<std::size_t, std::uint64_t>> copies;  // chunk, offset in the old file
    for (std::size_t i = 0; i < index.chunks.size(); ++i) {
        if (!missing[i]) continue;
        const auto old = old_chunks.find(digest_key(index.chunks[i].sha256));
        if (old == old_chunks.end()) continue;
        copies.emplace_back(i, old->second);
        missing[i] = false;
    }
    const std::vector<Range> ranges = missing_ranges(index, missing);

    // The first range is asked alone: a server that answers it with the whole file then sends that
    // once, not once for every range asked ahead. Once it is in, the next ones travel while the old
    // file's chunks are copied.
    std::deque<std::size_t> asked;  // ids, in the order of `ranges`
    std::size_t next_range = 0;
    auto ask_ahead = [&] {
        const std::size_t ahead = next_range == 0 ? 1 : ranges_ahead;
        while (next_range < ranges.size() && asked.size() < ahead) {
            const std::size_t id = next_range_id();
            transfers.add_range(id, {entry.url, ranges[next_range].first, ranges[next_range].last});
            asked.push_back(id);
            ++next_range;
        }
    };
    auto next_bytes = [&] {
        std::string bytes = transfers.wait_range(asked.front());
        asked.pop_front();
        ask_ahead();
        return bytes;
    };
    ask_ahead();
    std::string first_bytes = ranges.empty() ? std::string() : next_bytes();

    AssembledFile assembled(temporary, index.file_size);
    if (!copies.empty()) {
        std::ifstream old(target, std::ios::binary);
        std::vector<char> piece;
        for (const auto& [chunk_number, offset] : copies) {
            const Chunk& chunk = index.chunks[chunk_number];
            piece.resize(chunk.length);
            old.seekg(static_cast<std::streamoff>(offset));
            if (!old.read(piece.data(), chunk.length))
                throw_file_error("Cannot read", target, std::make_error_code(std::errc::io_error));
            assembled.write(chunk.offset, piece.data(), piece.size());
        }
    }
    for (std::size_t done = 0; done < ranges.size(); ++done) {
        const Range& range = ranges[done];
        const std::string bytes = done == 0 ? std::move(first_bytes) : next_bytes();
        // Every chunk is checked as it arrives: wrong bytes from a server or a cache end this path
        // before they are written.
        for (std::size_t i = range.first_chunk; i < range.end_chunk; ++i) {
            const Chunk& chunk = index.chunks[i];
            const char* data = bytes.data() + (chunk.offset - range.first);
            if (sha256_bytes(data, chunk.length) != chunk.sha256)
                throw RangeRefused("The bytes of " + entry.url + " at " + std::to_string(chunk.offset) +
                                   " do not match the chunk index");
            assembled.write(chunk.offset, data, chunk.length);
        }
    }
    assembled.close();

    if (!digest_matches(calculate_sha256(temporary), entry.sha256))
        throw std::runtime_error("The file assembled from chunks does not match the digest of " + entry.path);
    TemporaryDownload(target).move_into_place();
}

}  // namespace kestrune
