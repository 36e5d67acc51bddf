// The chunks a chunk update lacks, fetched as HTTP ranges over the parallel downloads: neighbours
// merged, asked ahead within a bound of bytes, and let go at once when the update gives up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "transfer/parallel_downloads.h"
#include "update/chunk_index.h"

namespace kestrune {

// Neighbouring missing chunks are asked for as one range of at most this many bytes.
inline constexpr std::uint64_t longest_chunk_range = 4u << 20;
static_assert(longest_index_chunk <= longest_chunk_range, "a chunk must fit in one range");

// The most bytes of ranges asked and not yet let go of, in flight or arrived: what a chunk update
// holds in memory for its ranges, whatever the index. As many of the longest ranges as there are
// connections, so that they all stay busy.
inline constexpr std::uint64_t chunk_read_ahead_bytes = ParallelDownloads::default_connections * longest_chunk_range;

struct ChunkRange {
    std::size_t first_chunk = 0;
    std::size_t end_chunk = 0;  // one past the last
    std::uint64_t first = 0;
    std::uint64_t last = 0;
    std::uint64_t length() const { return last - first + 1; }
};

// The chunks of `index` marked in `missing`, as ranges in file order.
std::vector<ChunkRange> missing_ranges(const ChunkIndex& index, const std::vector<bool>& missing);

// Fetches `ranges` of `url` in order. The first is asked alone: a server that answers it with the
// whole file then sends that once, not once for every range asked ahead, and that answer is kept
// as the whole download `whole_body` (next() then throws WholeBodyKept). From then on, further
// ranges are asked while their bytes and those of the ranges asked before and not let go stay
// within chunk_read_ahead_bytes (and at most a few at a time, so that other files' downloads queued
// behind them are not held back long). The pieces of `whole_body`, when it counts them, are also
// told of every range's, with all the ranges' length as the length to come.
class RangeFetcher {
public:
    // `next_range_id` gives ids unique across all users of `transfers`.
    RangeFetcher(ParallelDownloads& transfers, std::string url, std::vector<ChunkRange> ranges,
                 std::function<std::size_t()> next_range_id, WholeBodyDownload whole_body);
    // Cancels the ranges asked and not taken: their transfers end and their bytes are freed before
    // it returns, so that a download that replaces them finds the connections free.
    ~RangeFetcher();
    RangeFetcher(const RangeFetcher&) = delete;
    RangeFetcher& operator=(const RangeFetcher&) = delete;

    const std::vector<ChunkRange>& ranges() const { return ranges_; }

    // Waits for the next range's bytes, as ParallelDownloads::wait_range, after letting go of the
    // ones it gave before: they stay valid until the next call.
    const std::string& next();

private:
    void ask_ahead();

    ParallelDownloads& transfers_;
    const std::string url_;
    const std::vector<ChunkRange> ranges_;
    const std::function<std::size_t()> next_range_id_;
    WholeBodyDownload whole_body_;  // for the first range
    BodyPieces range_pieces_;       // what each range tells
    std::size_t next_to_ask_ = 0;
    std::deque<std::pair<std::size_t, std::uint64_t>> asked_;  // id and length, in the order of `ranges_`
    std::string taken_;                                        // the bytes next() gave last
    std::uint64_t taken_length_ = 0;
    std::uint64_t held_ = 0;  // the lengths in `asked_` plus `taken_length_`
};

}  // namespace kestrune
