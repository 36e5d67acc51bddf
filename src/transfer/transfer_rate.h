// The speed of a transfer over the last few seconds, from samples of the bytes received so far: a
// figure that follows a change of the link within the window without jumping with each packet.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <utility>

namespace kestrune {

class TransferRate {
public:
    using Clock = std::chrono::steady_clock;

    // `window`: how far back the speed looks; `least`: how much of it must be seen before a speed
    // is given at all, so that the first packets do not make a figure.
    explicit TransferRate(Clock::duration window = std::chrono::seconds(3),
                          Clock::duration least = std::chrono::seconds(1))
        : window_(window), least_(least) {}

    // `received`: every byte so far, at `now` (samples come in time order).
    void add(Clock::time_point now, std::uint64_t received);
    // Bytes per second over the window; nullopt until `least` has been seen since the first byte.
    std::optional<double> bytes_per_second() const;

private:
    Clock::duration window_;
    Clock::duration least_;
    std::deque<std::pair<Clock::time_point, std::uint64_t>> samples_;
};

}  // namespace kestrune
