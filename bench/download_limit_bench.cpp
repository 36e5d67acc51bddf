// The download speed cap held over six connections: two whole files and a stream of range requests
// at once from a loopback HTTPS server that could send far faster, under one budget capped at
// 8 MiB/s, for 30 s. The bytes the budget let through are sampled every 100 ms; every 10 s window
// between two samples gives its rate against the cap. Closing line:
//     download-limit: LOW-HIGH x cap over every 10 s window (goal 0.95 to 1.02)
// also failing when no window stays within the goal. bench/download-limit.sh runs it.
//     bench_download_limit [SECONDS]          KESTRUNE_DOWNLOAD_LIMIT_TRACE=1 also prints each second's rate
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/https_server.h"
#include "support/random_bytes.h"
#include "support/temp_dir.h"
#include "transfer/download.h"
#include "transfer/parallel_downloads.h"
#include "transfer/transfer_budget.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::uint64_t MiB = 1024 * 1024;
constexpr std::uint64_t cap = 8 * MiB;
constexpr std::uint64_t blob_size = 256 * MiB;  // more than two files take at their share in the time
constexpr std::uint64_t range_size = 1 * MiB;
constexpr auto window = std::chrono::seconds(10);
constexpr auto sample_every = std::chrono::milliseconds(100);
constexpr double goal_low = 0.95, goal_high = 1.02;

struct Sample {
    Clock::time_point at;
    std::uint64_t drawn;
};

}  // namespace

int main(int argc, char** argv) {
    try {
        const int seconds = argc > 1 ? std::atoi(argv[1]) : 30;
        const auto blob = std::make_shared<const std::string>(kestrune::test::random_bytes(blob_size, 45));
        kestrune::test::HttpsServer server;
        server.routes().set_keep_alive_max_count(100000);
        server.routes().Get("/blob", [blob](const httplib::Request&, httplib::Response& res) {
            res.set_content(*blob, "application/octet-stream");  // ranges cut by the server
        });
        server.start();
        server.use_as_site();
        const kestrune::test::TempDir dir;

        kestrune::HttpOptions options = kestrune::download_http_options();
        options.budget = std::make_shared<kestrune::TransferBudget>([] { return cap; });
        kestrune::ParallelDownloads downloads(6, options);
        const std::string url = server.url("/blob");
        for (std::size_t i = 0; i < 2; ++i) downloads.add(i, {url, dir / ("file" + std::to_string(i)), "unchecked"});
        const std::size_t ranges = blob_size / range_size;
        const auto start = Clock::now();
        for (std::size_t i = 0; i < ranges; ++i)
            downloads.add_range(i, {url, i * range_size, (i + 1) * range_size - 1});
        // Ranges are dropped as they come in, so that memory stays flat.
        std::jthread collector([&](std::stop_token stop) {
            for (std::size_t i = 0; i < ranges && !stop.stop_requested(); ++i) {
                try {
                    downloads.wait_range(i);
                } catch (const std::exception&) {
                    return;  // stopped
                }
            }
        });

        std::vector<Sample> samples{{start, 0}};
        while (Clock::now() - start < std::chrono::seconds(seconds)) {
            std::this_thread::sleep_until(samples.back().at + sample_every);
            samples.push_back({Clock::now(), options.budget->drawn()});
        }
        downloads.stop();
        if (std::getenv("KESTRUNE_DOWNLOAD_LIMIT_TRACE"))
            for (std::size_t i = 10; i < samples.size(); i += 10)
                std::printf("%.1f s: %.3f x cap\n", std::chrono::duration<double>(samples[i].at - start).count(),
                            static_cast<double>(samples[i].drawn - samples[i - 10].drawn) /
                                std::chrono::duration<double>(samples[i].at - samples[i - 10].at).count() / cap);

        double low = 1e9, high = 0;
        std::size_t windows = 0;
        for (std::size_t i = 0; i < samples.size(); ++i) {
            // The first sample at least one window after this one.
            std::size_t j = i;
            while (j < samples.size() && samples[j].at - samples[i].at < window) ++j;
            if (j == samples.size()) break;
            const double elapsed = std::chrono::duration<double>(samples[j].at - samples[i].at).count();
            const double ratio = static_cast<double>(samples[j].drawn - samples[i].drawn) / elapsed / cap;
            low = std::min(low, ratio);
            high = std::max(high, ratio);
            ++windows;
        }
        const double total = static_cast<double>(samples.back().drawn) /
                             std::chrono::duration<double>(samples.back().at - start).count() / cap;
        std::printf(
            "%zu windows of 10 s over %d s, six connections (two whole files, %llu MiB ranges); whole run %.4f x cap\n",
            windows, seconds, static_cast<unsigned long long>(range_size / MiB), total);
        if (windows == 0) throw std::runtime_error("the run was shorter than one window");
        std::printf("download-limit: %.3f-%.3f x cap over every 10 s window (goal %.2f to %.2f)\n", low, high, goal_low,
                    goal_high);
        return low >= goal_low && high <= goal_high ? 0 : 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "download-limit: %s\n", error.what());
        return 1;
    }
}
