#include "transfer/transfer_rate.h"

namespace kestrune {

void TransferRate::add(Clock::time_point now, std::uint64_t received) {
    // The clock starts with the first byte: time spent connecting or hashing is not speed.
    if (samples_.empty() && received == 0) return;
    samples_.emplace_back(now, received);
    // One sample at or before the window's start is kept, so the window is always covered whole.
    while (samples_.size() > 2 && samples_[1].first <= now - window_) samples_.pop_front();
}

std::optional<double> TransferRate::bytes_per_second() const {
    if (samples_.size() < 2) return std::nullopt;
    const auto& [first_time, first_bytes] = samples_.front();
    const auto& [last_time, last_bytes] = samples_.back();
    const Clock::duration seen = last_time - first_time;
    if (seen < least_ || seen <= Clock::duration::zero()) return std::nullopt;
    return static_cast<double>(last_bytes - first_bytes) / std::chrono::duration<double>(seen).count();
}

}  // namespace kestrune
