// Posts to the UI thread while an install run downloads 1 GiB from a loopback HTTPS site over six
// connections (six files of a sixth each): every call the run makes on the panel is timed. The
// figure is the busiest second of the progress that the bytes drive (set_progress_line); beside it
// the same with the values posted after each entry, with every call, and the pieces the transfers
// deliver a second: what the panel would get if each piece were posted.
//
//     bench_progress_posts
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <exception>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "support/busiest_second.h"
#include "support/https_server.h"
#include "support/random_bytes.h"
#include "support/rate_capped_body.h"
#include "support/release_fixture.h"
#include "support/temp_dir.h"
#include "transfer/parallel_downloads.h"
#include "update/install_run.h"
#include "update/launcher_state.h"

namespace {

using Clock = std::chrono::steady_clock;

// A panel that notes when each call came, by kind: the lines (what the run's progress paces), the
// values posted after each entry, and every call.
class TimedPanel : public kestrune::PanelReporter {
public:
    enum Kind { line, value, other };
    void set_status(const std::string&) override { note(other); }
    void set_button(const std::string&, const std::string&, bool) override { note(other); }
    void set_progress(int) override { note(value); }
    void set_progress_line(int, const std::string&) override { note(line); }
    void show_update_widgets() override { note(other); }
    void hide_update_widgets() override { note(other); }
    void show_error(const std::string& title, const std::string& message) override {
        std::fprintf(stderr, "%s: %s\n", title.c_str(), message.c_str());
        note(other);
    }
    void end_launcher() override { note(other); }

    // The most calls within one second of the kinds up to `last` (line, value, other in that order).
    std::size_t busiest_second(Kind last) const {
        std::lock_guard lock(mutex_);
        std::vector<Clock::time_point> picked;
        for (const auto& [kind, at] : calls_)
            if (kind <= last) picked.push_back(at);
        return kestrune::test::busiest_second(picked);
    }
    std::size_t calls() const {
        std::lock_guard lock(mutex_);
        return calls_.size();
    }

private:
    void note(Kind kind) {
        std::lock_guard lock(mutex_);
        calls_.emplace_back(kind, Clock::now());
    }
    mutable std::mutex mutex_;
    std::vector<std::pair<Kind, Clock::time_point>> calls_;
};

}  // namespace

int main() {
    using namespace kestrune;
    try {
        constexpr int files = 6;
        const auto body = std::make_shared<const std::string>(test::random_bytes((std::size_t{1} << 30) / files, 7));
        const std::string digest = test::sha256_hex(*body);
        const auto unlimited = std::make_shared<std::atomic<std::uint64_t>>(std::uint64_t{1} << 40);
        std::atomic<std::uint64_t> pieces{0};

        test::TempLocations where;
        test::HttpsServer server;
        server.routes().Get(R"(/files/part\d\.bin)", [&](const httplib::Request&, httplib::Response& res) {
            test::send_at_rate(res, body, unlimited);
        });
        std::string manifest;
        server.routes().Get("/launcher/version.json", [&](const httplib::Request&, httplib::Response& res) {
            res.set_content(manifest, "application/json");
        });
        server.start();
        server.use_as_site();
        nlohmann::ordered_json entries = nlohmann::ordered_json::array();
        for (int i = 0; i < files; ++i)
            entries.push_back({{"path", "data/part" + std::to_string(i) + ".bin"},
                               {"url", server.url("/files/part" + std::to_string(i) + ".bin")},
                               {"sha256", digest},
                               {"size", body->size()}});
        manifest = nlohmann::ordered_json{{"version", "1"}, {"files", entries}}.dump();

        LauncherState state("en");
        state.create_shortcut_var = false;
        TimedPanel panel;
        RunServices services;
        const auto started = Clock::now();
        install_or_update(state, panel, services);
        if (state.needs_update()) throw std::runtime_error("the run failed");
        const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
        std::printf("the run: %zu calls on the panel in %.1f s (%.1f a second on average)\n", panel.calls(), seconds,
                    static_cast<double>(panel.calls()) / seconds);

        // The same six files once more over the same connections, counting the pieces they arrive in.
        const auto again = Clock::now();
        {
            ParallelDownloads downloads;
            for (int i = 0; i < files; ++i) {
                FileDownload download{entries[i]["url"], where.root.path() / ("again" + std::to_string(i)), digest};
                download.pieces = [&](std::size_t, long long) { ++pieces; };
                downloads.add(i, std::move(download));
            }
            for (int i = 0; i < files; ++i)
                if (!downloads.wait(i)) throw std::runtime_error("a file does not match its digest");
        }
        const double again_seconds = std::chrono::duration<double>(Clock::now() - again).count();
        std::printf("the transfers: %.0f pieces a second\n", static_cast<double>(pieces) / again_seconds);

        std::printf("busiest second: %zu posts with the values posted after each entry, %zu with every call\n",
                    panel.busiest_second(TimedPanel::value), panel.busiest_second(TimedPanel::other));
        const std::size_t busiest = panel.busiest_second(TimedPanel::line);
        std::printf("progress-posts: %zu in the busiest second (goal <= 10)\n", busiest);
        return busiest <= 10 ? 0 : 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "progress-posts: %s\n", error.what());
        return 1;
    }
}
