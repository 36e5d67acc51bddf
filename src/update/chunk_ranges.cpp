#include "update/chunk_ranges.h"

namespace kestrune {

namespace {

// Enough to keep every connection busy with small ranges; whole files queued after them wait for
// no more than these.
constexpr std::size_t ranges_ahead = 8;

}  // namespace

std::vector<ChunkRange> missing_ranges(const ChunkIndex& index, const std::vector<bool>& missing) {
    std::vector<ChunkRange> ranges;
    for (std::size_t i = 0; i < index.chunks.size(); ++i) {
        if (!missing[i]) continue;
        const Chunk& chunk = index.chunks[i];
        const std::uint64_t end = chunk.offset + chunk.length - 1;
        if (!ranges.empty() && ranges.back().end_chunk == i && end - ranges.back().first < longest_chunk_range) {
            ranges.back().end_chunk = i + 1;
            ranges.back().last = end;
        } else {
            ranges.push_back({i, i + 1, chunk.offset, end});
        }
    }
    return ranges;
}

RangeFetcher::RangeFetcher(ParallelDownloads& transfers, std::string url, std::vector<ChunkRange> ranges,
                           std::function<std::size_t()> next_range_id, WholeBodyDownload whole_body)
    : transfers_(transfers),
      url_(std::move(url)),
      ranges_(std::move(ranges)),
      next_range_id_(std::move(next_range_id)),
      whole_body_(std::move(whole_body)) {
    if (!whole_body_.download.pieces) return;
    std::uint64_t total = 0;
    for (const ChunkRange& range : ranges_) total += range.length();
    range_pieces_ = [pieces = whole_body_.download.pieces, total](std::size_t size, long long) {
        pieces(size, static_cast<long long>(total));
    };
}

RangeFetcher::~RangeFetcher() {
    std::vector<std::size_t> ids;
    for (const auto& [id, length] : asked_) ids.push_back(id);
    try {
        transfers_.cancel_ranges(ids);
    } catch (...) {
        // Out of memory for the list: the ranges then run to their end, or until the downloads stop.
    }
}

void RangeFetcher::ask_ahead() {
    const std::size_t most = next_to_ask_ == 0 ? 1 : ranges_ahead;
    while (next_to_ask_ < ranges_.size() && asked_.size() < most) {
        const std::uint64_t length = ranges_[next_to_ask_].length();
        // One range is always asked, however long, or nothing would ever arrive.
        if (held_ != 0 && held_ + length > chunk_read_ahead_bytes) return;
        const std::size_t id = next_range_id_();
        const ChunkRange& range = ranges_[next_to_ask_];
        RangeRequest request{url_, range.first, range.last, std::nullopt, range_pieces_};
        if (next_to_ask_ == 0) request.whole_body = std::move(whole_body_);
        transfers_.add_range(id, std::move(request));
        asked_.emplace_back(id, length);
        held_ += length;
        ++next_to_ask_;
    }
}

const std::string& RangeFetcher::next() {
    taken_ = std::string();  // frees the bytes given before
    held_ -= taken_length_;
    taken_length_ = 0;
    ask_ahead();
    const auto [id, length] = asked_.front();
    asked_.pop_front();
    // Counted as held from here, so that a failed wait leaves nothing to cancel twice.
    taken_length_ = length;
    taken_ = transfers_.wait_range(id);
    ask_ahead();
    return taken_;
}

}  // namespace kestrune
