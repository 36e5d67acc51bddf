#include "update/chunk_update.h"

#include <cerrno>
#include <fstream>
#include <limits>
#include <stdexcept>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/paths.h"
#include "transfer/download.h"
#include "transfer/drop_retries.h"
#include "transfer/file_errors.h"
#include "transfer/hashing.h"
#include "transfer/resume_record.h"
#include "update/chunk_index.h"
#include "update/chunk_ranges.h"

namespace kestrune {

namespace {

namespace fs = std::filesystem;

// A wanted chunk not (yet) found in the old file.
constexpr std::uint64_t no_offset = std::numeric_limits<std::uint64_t>::max();

// Digests are uniform: their first bytes make a good hash already.
struct DigestHash {
    std::size_t operator()(const Sha256Bytes& digest) const {
        std::size_t hash = 0;
        for (std::size_t i = 0; i < sizeof hash; ++i) hash = hash << 8 | digest[i];
        return hash;
    }
};

Sha256Bytes sha256_bytes(const char* data, std::size_t size) {
    Sha256 digest;
    digest.update(data, size);
    return digest.raw_digest();
}

// The index is held in memory, and is small (a few dozen bytes a chunk, at most max_body_bytes): a
// dropped connection fetches it whole again rather than from where it stopped, after the pauses of
// the downloads, and so does not cost the file's whole download.
HttpResponse fetch_index_bytes(const std::string& url, const HttpOptions& options) {
    for (int fruitless = 0;; ++fruitless) {
        try {
            return http_get(url, {}, options);
        } catch (const HttpError&) {
            if (fruitless >= options.drop_retries.tries || !connection_dropped(std::current_exception())) throw;
            std::this_thread::sleep_for(options.drop_retries.first_pause * (1 << fruitless));
        }
    }
}

ChunkIndex fetch_index(const ReleaseEntry& entry, const HttpOptions& options) {
    const HttpResponse response = fetch_index_bytes(entry.chunks->url, options);
    Sha256 digest;
    digest.update(response.body.data(), response.body.size());
    if (!digest_matches(digest.hex_digest(), entry.chunks->sha256))
        throw std::runtime_error("The chunk index " + entry.chunks->url + " does not match its digest");
    ChunkIndex index = decode_chunk_index(response.body);
    return index;
}

// What the index holds of the digest of these bytes, to compare with a chunk's.
Sha256Bytes index_digest_of(const ChunkIndex& index, const char* data, std::size_t size) {
    return index_digest(index, sha256_bytes(data, size));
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
        found[i] = index_digest_of(index, piece.data(), piece.size()) == chunk.sha256;
    }
    return found;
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
        if (!out_) throw_file_error("Cannot write", file_, std::error_code(errno, std::generic_category()));
    }
    void write(std::uint64_t offset, const char* data, std::size_t size) {
        out_.seekp(static_cast<std::streamoff>(offset));
        if (!out_.write(data, static_cast<std::streamsize>(size)))
            throw_file_error("Cannot write", file_, std::error_code(errno, std::generic_category()));
    }
    void close() {
        out_.close();
        if (!out_) throw_file_error("Cannot write", file_, std::error_code(errno, std::generic_category()));
    }

private:
    fs::path file_;
    std::fstream out_;
};

}  // namespace

bool can_update_from_chunks(const ReleaseEntry& entry) {
    if (!entry.chunks || !entry.target) return false;
    std::error_code error;
    return fs::is_regular_file(*entry.target, error) ||
           fs::is_regular_file(temporary_download_path(*entry.target), error);
}

void update_from_chunks(const ReleaseEntry& entry, ParallelDownloads& transfers,
                        const std::function<std::size_t()>& next_range_id, std::size_t download_id,
                        const BodyPieces& pieces, const HttpOptions& options) {
    const fs::path& target = *entry.target;
    const fs::path temporary = temporary_download_path(target);
    const ChunkIndex index = fetch_index(entry, options);

    // Where each chunk comes from: already in place in the temporary file, copied from the old
    // file, or fetched. A version 2 index holds only the first bytes of each digest, so a chunk
    // found by them, in either file, is a candidate: two chunks can share them. Wrong bytes taken
    // that way make the assembled file fail its whole SHA-256 below, and the caller then fetches
    // the file whole; they never reach the target.
    std::vector<bool> missing = chunks_in_place(temporary, index);
    missing.flip();
    // Only the chunks still missing are looked for in the old file, one record each: the memory this
    // takes follows the index, not the size of whatever lies at the target.
    std::unordered_map<Sha256Bytes, std::uint64_t, DigestHash> old_chunks;  // digest -> offset in the old file
    for (std::size_t i = 0; i < index.chunks.size(); ++i)
        if (missing[i]) old_chunks.emplace(index.chunks[i].sha256, no_offset);
    std::error_code error;
    if (!old_chunks.empty() && fs::is_regular_file(target, error)) {
        cut_file(target, index.parameters, [&](const Chunk& chunk) {
            const auto wanted = old_chunks.find(index_digest(index, chunk.sha256));
            if (wanted != old_chunks.end() && wanted->second == no_offset) wanted->second = chunk.offset;
        });
    }
    std::vector<std::pair<std::size_t, std::uint64_t>> copies;  // chunk, offset in the old file
    for (std::size_t i = 0; i < index.chunks.size(); ++i) {
        if (!missing[i]) continue;
        const auto old = old_chunks.find(index.chunks[i].sha256);
        if (old->second == no_offset) continue;
        copies.emplace_back(i, old->second);
        missing[i] = false;
    }
    old_chunks = {};

    // Cancels what is still asked when this path gives up, before the whole download is queued.
    RangeFetcher fetcher(transfers, entry.url, missing_ranges(index, missing), next_range_id,
                         {download_id, {entry.url, target, entry.sha256, pieces}});
    const std::vector<ChunkRange>& ranges = fetcher.ranges();
    // The first range comes in before the old file's chunks are copied, while the next ones travel.
    const std::string* bytes = ranges.empty() ? nullptr : &fetcher.next();

    // From here the temporary file holds chunks at their places, no longer the start of one body:
    // a whole download must not go on from it.
    forget_resume_record(target);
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
        const ChunkRange& range = ranges[done];
        if (done != 0) bytes = &fetcher.next();
        // Every chunk is checked as it arrives: wrong bytes from a server or a cache end this path
        // before they are written.
        for (std::size_t i = range.first_chunk; i < range.end_chunk; ++i) {
            const Chunk& chunk = index.chunks[i];
            const char* data = bytes->data() + (chunk.offset - range.first);
            if (index_digest_of(index, data, chunk.length) != chunk.sha256)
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
