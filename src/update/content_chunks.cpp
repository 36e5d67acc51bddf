#include "update/content_chunks.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <condition_variable>
#include <exception>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "transfer/file_errors.h"
#include "transfer/hashing.h"

namespace kestrune {

namespace {

// The gear hash of a byte is the sum of the last 64 bytes' gear values, each shifted by its distance:
// a cut depends on those 64 bytes only, wherever the chunk started.
constexpr std::uint32_t rolling_window = 64;
// An index names lengths in 32 bits; a gigabyte is far beyond any useful chunk already.
constexpr std::uint32_t largest_chunk_size = 1u << 30;

// One 64-bit value per byte value, SplitMix64 from a fixed seed. Published indexes depend on these
// values: a launcher cuts its old copy with them and must find the publisher's cut points.
constexpr std::array<std::uint64_t, 256> make_gear_table() {
    std::array<std::uint64_t, 256> table{};
    std::uint64_t state = 0x4b45535452554e45;  // "KESTRUNE"
    for (std::uint64_t& value : table) {
        state += 0x9e3779b97f4a7c15;
        std::uint64_t mixed = state;
        mixed = (mixed ^ (mixed >> 30)) * 0xbf58476d1ce4e5b9;
        mixed = (mixed ^ (mixed >> 27)) * 0x94d049bb133111eb;
        value = mixed ^ (mixed >> 31);
    }
    return table;
}

constexpr std::array<std::uint64_t, 256> gear = make_gear_table();

// A mask of the hash's `bits` highest bits: they hold the whole window, the low ones only its last bytes.
constexpr std::uint64_t high_bits(int bits) { return ~std::uint64_t{0} << (64 - bits); }

// Finds cut points in a stream of bytes handed over in pieces of any size; the same bytes give the
// same cuts however they are split.
class ChunkCutter {
public:
    explicit ChunkCutter(const ChunkParameters& parameters)
        : min_(parameters.min_size),
          average_(parameters.average_size),
          max_(parameters.max_size),
          // Normalised chunking: cuts are rarer before the average size and likelier after it, so
          // that lengths gather around the average.
          strict_mask_(high_bits(std::countr_zero(parameters.average_size) + 2)),
          loose_mask_(high_bits(std::countr_zero(parameters.average_size) - 2)) {}

    // Reads on from where the last call stopped. Returns how many of the `size` bytes complete the
    // current chunk when it ends among them; nothing when all of them belong to it.
    std::optional<std::size_t> find_cut(const unsigned char* data, std::size_t size) {
        std::size_t used = 0;
        // Bytes too far before the first possible cut to weigh in its hash are not even read.
        const std::uint32_t hashed_from = min_ - rolling_window;
        if (length_ < hashed_from) {
            used = std::min<std::size_t>(hashed_from - length_, size);
            length_ += static_cast<std::uint32_t>(used);
        }
        roll<false>(data, used, size, min_ - 1, 0);
        if (roll<true>(data, used, size, average_ - 1, strict_mask_) ||
            roll<true>(data, used, size, max_, loose_mask_) || length_ == max_) {
            length_ = 0;
            hash_ = 0;
            return used;
        }
        return std::nullopt;
    }

private:
    // Rolls bytes into the hash while the chunk is shorter than `limit`; with `test`, stops after
    // the first byte whose hash has none of `mask`'s bits set (a cut).
    template <bool test>
    bool roll(const unsigned char* data, std::size_t& used, std::size_t size, std::uint32_t limit, std::uint64_t mask) {
        if (length_ >= limit) return false;
        const std::size_t count = std::min<std::size_t>(limit - length_, size - used);
        const unsigned char* bytes = data + used;
        std::uint64_t hash = hash_;
        for (std::size_t i = 0; i < count; ++i) {
            hash = (hash << 1) + gear[bytes[i]];
            if (test && (hash & mask) == 0) {
                hash_ = hash;
                length_ += static_cast<std::uint32_t>(i + 1);
                used += i + 1;
                return true;
            }
        }
        hash_ = hash;
        length_ += static_cast<std::uint32_t>(count);
        used += count;
        return false;
    }

    const std::uint32_t min_, average_, max_;
    const std::uint64_t strict_mask_, loose_mask_;
    std::uint32_t length_ = 0;  // bytes of the current chunk seen so far
    std::uint64_t hash_ = 0;
};

// Large enough that handing blocks between the threads costs nothing, small enough to stay in cache
// between the cutting and the hashing.
constexpr std::size_t block_size = 1 << 20;
constexpr std::size_t block_count = 4;

struct Block {
    std::vector<char> bytes = std::vector<char>(block_size);
    std::size_t size = 0;
    std::vector<std::size_t> cut_ends;  // where chunks end in `bytes`, in order
};

// The blocks between the thread that reads and cuts and the one that hashes, taken in the order they
// were read. A fixed number of them: memory stays the same whatever the file's size.
class BlockRing {
public:
    BlockRing() : blocks_(block_count) {}

    // The next block to read into, once hashed; nullptr when the hashing stopped on an error.
    Block* to_fill() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return filled_ - hashed_ < blocks_.size() || stopped_; });
        return stopped_ ? nullptr : &blocks_[filled_ % blocks_.size()];
    }
    void filled() {
        change([&] { ++filled_; });
    }
    void finish() {
        change([&] { finished_ = true; });
    }

    // The next block to hash; nullptr once the reading has finished and every block is hashed.
    Block* to_hash() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return hashed_ < filled_ || finished_; });
        return hashed_ < filled_ ? &blocks_[hashed_ % blocks_.size()] : nullptr;
    }
    void hashed() {
        change([&] { ++hashed_; });
    }
    void stop() {
        change([&] { stopped_ = true; });
    }

private:
    template <typename Change>
    void change(Change change) {
        {
            const std::lock_guard lock(mutex_);
            change();
        }
        changed_.notify_one();  // the other thread is the only one that can be waiting
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Block> blocks_;
    std::size_t filled_ = 0, hashed_ = 0;
    bool finished_ = false, stopped_ = false;
};

// Digests of the chunks as their bytes arrive block by block; a chunk may span several blocks.
// Each chunk goes to `on_chunk` as soon as it ends.
class ChunkHasher {
public:
    explicit ChunkHasher(const std::function<void(const Chunk&)>& on_chunk) : on_chunk_(on_chunk) {}

    void hash(const Block& block) {
        std::size_t from = 0;
        for (const std::size_t end : block.cut_ends) {
            add(block.bytes.data() + from, end - from);
            end_chunk();
            from = end;
        }
        add(block.bytes.data() + from, block.size - from);
    }

    void finish() {
        if (length_ != 0) end_chunk();  // the last chunk ends with the file
    }

private:
    void add(const char* bytes, std::size_t size) {
        if (size == 0) return;
        if (!digest_) digest_.emplace();
        digest_->update(bytes, size);
        length_ += size;
    }
    void end_chunk() {
        on_chunk_({offset_, static_cast<std::uint32_t>(length_), digest_->raw_digest()});
        offset_ += length_;
        length_ = 0;
        digest_.reset();
    }

    const std::function<void(const Chunk&)>& on_chunk_;
    std::optional<Sha256> digest_;
    std::uint64_t offset_ = 0, length_ = 0;
};

[[noreturn]] void throw_read_error(const std::filesystem::path& file) {
    throw_file_error("Cannot read", file, std::error_code(errno, std::generic_category()));
}

// The reading side of cut_file: reads blocks, finds their cut points and hands them on.
void read_and_cut(std::ifstream& in, const std::filesystem::path& file, const ChunkParameters& parameters,
                  BlockRing& ring, Sha256* file_digest) {
    ChunkCutter cutter(parameters);
    while (in) {
        Block* block = ring.to_fill();
        if (block == nullptr) return;
        in.read(block->bytes.data(), static_cast<std::streamsize>(block_size));
        if (in.bad()) throw_read_error(file);  // a folder opens but cannot be read: EISDIR
        block->size = static_cast<std::size_t>(in.gcount());
        block->cut_ends.clear();
        const auto* bytes = reinterpret_cast<const unsigned char*>(block->bytes.data());
        std::size_t end = 0;
        while (const auto cut = cutter.find_cut(bytes + end, block->size - end)) {
            end += *cut;
            block->cut_ends.push_back(end);
        }
        if (file_digest != nullptr) file_digest->update(block->bytes.data(), block->size);
        ring.filled();
    }
    if (!in.eof()) throw_read_error(file);
}

}  // namespace

void check_chunk_parameters(const ChunkParameters& parameters) {
    const auto [min, average, max] = parameters;
    if (min < rolling_window || min > average || average > max || max > largest_chunk_size)
        throw std::runtime_error("Chunk sizes must satisfy " + std::to_string(rolling_window) +
                                 " <= minimum <= average <= maximum <= " + std::to_string(largest_chunk_size) +
                                 " bytes; got minimum " + std::to_string(min) + ", average " + std::to_string(average) +
                                 ", maximum " + std::to_string(max));
    if (!std::has_single_bit(average))
        throw std::runtime_error("The average chunk size must be a power of two, not " + std::to_string(average));
}

std::vector<std::uint32_t> cut_lengths(const unsigned char* data, std::size_t size, const ChunkParameters& parameters) {
    check_chunk_parameters(parameters);
    ChunkCutter cutter(parameters);
    std::vector<std::uint32_t> lengths;
    std::size_t start = 0;
    while (const auto cut = cutter.find_cut(data + start, size - start)) {
        lengths.push_back(static_cast<std::uint32_t>(*cut));
        start += *cut;
    }
    if (start < size) lengths.push_back(static_cast<std::uint32_t>(size - start));
    return lengths;
}

namespace {

// Two threads, as the digests cost more than the cutting: this one reads and cuts block after
// block while the other hashes the chunks of the blocks before.
void cut_into(const std::filesystem::path& file, const ChunkParameters& parameters,
              const std::function<void(const Chunk&)>& on_chunk, Sha256* file_digest) {
    check_chunk_parameters(parameters);
    errno = 0;
    std::ifstream in(file, std::ios::binary);
    if (!in) throw_read_error(file);

    BlockRing ring;
    ChunkHasher hasher(on_chunk);
    std::exception_ptr hashing_error;
    {
        const std::jthread hashing([&] {
            try {
                while (const Block* block = ring.to_hash()) {
                    hasher.hash(*block);
                    ring.hashed();
                }
            } catch (...) {
                hashing_error = std::current_exception();
                ring.stop();
            }
        });
        // Ends the hashing thread's wait before it is joined, also when reading throws.
        struct FinishReading {
            BlockRing& ring;
            ~FinishReading() { ring.finish(); }
        } finish_reading{ring};
        read_and_cut(in, file, parameters, ring, file_digest);
    }
    if (hashing_error) std::rethrow_exception(hashing_error);
    hasher.finish();
}

}  // namespace

CutFile cut_file(const std::filesystem::path& file, const ChunkParameters& parameters, bool with_file_digest) {
    CutFile cut;
    std::optional<Sha256> file_digest;
    if (with_file_digest) file_digest.emplace();
    cut_into(
        file, parameters, [&](const Chunk& chunk) { cut.chunks.push_back(chunk); },
        file_digest ? &*file_digest : nullptr);
    if (file_digest) cut.sha256 = file_digest->hex_digest();
    return cut;
}

void cut_file(const std::filesystem::path& file, const ChunkParameters& parameters,
              const std::function<void(const Chunk&)>& on_chunk) {
    cut_into(file, parameters, on_chunk, nullptr);
}

}  // namespace kestrune
