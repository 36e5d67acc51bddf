// The time left the launcher shows (RunProgress, fed by download_file as the archive's download
// feeds it) while a loopback HTTPS site sends a file at a rate it holds, against the time that was
// really left once the download has ended. Two downloads: one at a steady rate, read at 10 %, 50 %
// and 90 %; one whose rate halves half-way, read for how long the shown time stays more than 10 %
// off. What is compared is the estimate the line shows, before it is rounded to whole seconds (which
// alone can be 10 % off in the last five seconds); the times stay under a minute.
//
//     bench_time_left
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "support/https_server.h"
#include "support/random_bytes.h"
#include "support/rate_capped_body.h"
#include "support/temp_dir.h"
#include "transfer/download.h"
#include "update/progress_line.h"
#include "update/run_progress.h"

namespace {

using namespace kestrune;
using Clock = std::chrono::steady_clock;
constexpr std::uint64_t MiB = 1024 * 1024;

class QuietPanel : public PanelReporter {
public:
    void set_status(const std::string&) override {}
    void set_button(const std::string&, const std::string&, bool) override {}
    void set_progress(int) override {}
    void set_progress_line(int, const std::string&) override {}
    void show_update_widgets() override {}
    void hide_update_widgets() override {}
    void show_error(const std::string&, const std::string&) override {}
    void end_launcher() override {}
};

struct Reading {
    Clock::time_point at;
    std::uint64_t received = 0;
    std::optional<double> shown;  // the estimate the line rounds to whole seconds under a minute
};

struct Download {
    std::vector<Reading> readings;
    Clock::time_point end;
    std::optional<Clock::time_point> halved;
    double real_left(const Reading& reading) const { return std::chrono::duration<double>(end - reading.at).count(); }
};

// Downloads `size` bytes sent at `rate`, halving the rate once half has come when `halve`.
Download download(test::HttpsServer& server, const std::string& path, std::uint64_t size,
                  const std::shared_ptr<std::atomic<std::uint64_t>>& rate, bool halve, const test::TempDir& folder) {
    QuietPanel panel;
    const LauncherState state("en");
    RunProgress progress(panel, state);
    progress.expect(0, size);
    progress.all_expected();
    Download result;
    std::atomic<bool> done{false};
    std::thread watcher([&] {
        while (!done) {
            const RunProgress::Snapshot snapshot = progress.snapshot();
            Reading reading{Clock::now(), snapshot.figures.received, std::nullopt};
            reading.shown = snapshot.seconds_left;
            result.readings.push_back(reading);
            if (halve && !result.halved && reading.received >= size / 2) {
                *rate = *rate / 2;
                result.halved = reading.at;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    download_file(server.url(path), folder / path.substr(1), download_http_options(), progress.download_progress(0));
    result.end = Clock::now();
    done = true;
    watcher.join();
    return result;
}

}  // namespace

int main() {
    try {
        // At 1 MiB/s: 64 s, so that 10 % in, under a minute is left (shown in seconds).
        const std::uint64_t steady_size = 64 * MiB, halved_size = 24 * MiB;
        const auto body = std::make_shared<const std::string>(test::random_bytes(steady_size, 9));
        const auto halved_body = std::make_shared<const std::string>(body->substr(0, halved_size));
        const auto steady_rate = std::make_shared<std::atomic<std::uint64_t>>(MiB);
        const auto halving_rate = std::make_shared<std::atomic<std::uint64_t>>(MiB);

        test::TempDir folder;
        test::HttpsServer server;
        server.routes().Get("/steady.bin", [&](const httplib::Request&, httplib::Response& res) {
            test::send_at_rate(res, body, steady_rate);
        });
        server.routes().Get("/halving.bin", [&](const httplib::Request&, httplib::Response& res) {
            test::send_at_rate(res, halved_body, halving_rate);
        });
        server.start();
        server.use_as_site();

        double worst = 0;
        const Download steady = download(server, "/steady.bin", steady_size, steady_rate, false, folder);
        for (const double share : {0.1, 0.5, 0.9}) {
            for (const Reading& reading : steady.readings) {
                if (reading.received < share * steady_size || !reading.shown) continue;
                const double real = steady.real_left(reading);
                const double off = std::abs(*reading.shown - real) / real;
                std::printf("at %.0f %%: shown %s (%.1f s), really %.1f s left (%.1f %% off)\n", share * 100,
                            time_left_text(*reading.shown, "en").c_str(), *reading.shown, real, off * 100);
                worst = std::max(worst, off);
                break;
            }
        }

        const Download halving = download(server, "/halving.bin", halved_size, halving_rate, true, folder);
        if (!halving.halved) throw std::runtime_error("the rate was never halved");
        // The last reading more than 10 % off after the rate halved: from the next one on, the shown
        // time stays within 10 %.
        Clock::time_point settled = *halving.halved;
        for (const Reading& reading : halving.readings) {
            if (reading.at < *halving.halved) continue;
            const double real = halving.real_left(reading);
            if (real < 2) break;  // the last second's pieces say nothing of the estimate
            if (!reading.shown || std::abs(*reading.shown - real) > 0.1 * real) settled = reading.at;
        }
        const double recovery = std::chrono::duration<double>(settled - *halving.halved).count();
        std::printf("rate halved: within 10 %% again after %.1f s\n", recovery);
        std::printf("time-left: %.1f %% off at most, back within 10 %% after %.1f s (goal <= 10 %% and <= 5 s)\n",
                    worst * 100, recovery);
        return worst <= 0.1 && recovery <= 5 ? 0 : 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "time-left: %s\n", error.what());
        return 1;
    }
}
