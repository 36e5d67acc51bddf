// Answers whose body goes out at a set rate, as a player's link carries it, with its length
// announced: a test sees the launcher's figures move, a benchmark measures them against a rate it
// knows. The rate may change while a body goes out.
#pragma once

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

namespace kestrune::test {

// Sends `body` at `*bytes_per_second`, in pieces of a twentieth of a second each.
inline void send_at_rate(httplib::Response& res, std::shared_ptr<const std::string> body,
                         std::shared_ptr<const std::atomic<std::uint64_t>> bytes_per_second) {
    using Clock = std::chrono::steady_clock;
    auto due = std::make_shared<Clock::time_point>(Clock::now());
    res.set_content_provider(
        body->size(), "application/octet-stream",
        [body, bytes_per_second, due](size_t offset, size_t length, httplib::DataSink& sink) {
            const std::uint64_t rate = std::max<std::uint64_t>(*bytes_per_second, 1);
            const std::size_t piece = std::min<std::size_t>(length, std::clamp<std::uint64_t>(rate / 20, 1, 1 << 20));
            std::this_thread::sleep_until(*due);
            *due += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(double(piece) / rate));
            return sink.write(body->data() + offset, piece);
        });
}

}  // namespace kestrune::test
