// The update of one large file from its chunks (its old version in the game folder, the release
// with its chunk index) against the whole download of its new version into an empty game folder,
// both by install_or_update, through a loopback HTTPS server whose answers all share one link of
// 200 Mbit/s, in alternating rounds. bench/delta-update.sh makes the two versions and publishes the
// new one with kestrune-publish.
//
//     bench_delta_update RELEASE_DIR OLD_FILE [ROUNDS]
//     bench_delta_update --bytes RELEASE_DIR OLD_FILE
//
// RELEASE_DIR is kestrune-publish's output (version.json and files/) for the base address
// https://delta-update.invalid/files/, whose one large file OLD_FILE is an older version of. With
// --bytes, one update and no timing: prints "update bytes: N", the body bytes it fetched.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "check_and_install_timing.h"
#include "foundation/settings.h"
#include "platform/paths.h"
#include "support/https_server.h"
#include "support/recording_reporter.h"
#include "support/temp_dir.h"
#include "transfer/hashing.h"
#include "update/content_chunks.h"
#include "update/install_run.h"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using namespace kestrune;

constexpr double link_bytes_per_second = 200e6 / 8;
constexpr std::size_t piece_size = 64 * 1024;
constexpr const char* published_base = "https://delta-update.invalid/files/";

// One token bucket for every connection of the server: a piece of a body leaves once the link has
// carried the pieces before it, whichever connection they went to, so six connections together get
// 200 Mbit/s, as on a player's line (nginx's limit_rate would give each connection that much). The
// bucket holds a few pieces, as a router's queue does, so that one connection's own pauses between
// pieces do not leave the link idle.
class SharedLink {
public:
    void carry(std::size_t bytes) {
        Clock::time_point carried;
        {
            const std::lock_guard lock(mutex_);
            free_from_ = std::max(free_from_, Clock::now() - time_of(bucket_size)) + time_of(bytes);
            carried = free_from_;
        }
        std::this_thread::sleep_until(carried);
    }

private:
    using Clock = std::chrono::steady_clock;
    static constexpr std::size_t bucket_size = 4 * piece_size;
    static Clock::duration time_of(std::size_t bytes) {
        return std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double>(static_cast<double>(bytes) / link_bytes_per_second));
    }
    std::mutex mutex_;
    Clock::time_point free_from_{};
};

// The published release served from RELEASE_DIR/files through the link, ranges included; counts
// the body bytes sent.
class ReleaseBehindLink {
public:
    explicit ReleaseBehindLink(const fs::path& release) : files_(release / "files") {
        // Connections stay open between requests, as a web site keeps them, for the ranges.
        server_.routes().set_keep_alive_max_count(10000);
        server_.routes().set_keep_alive_timeout(5);
        server_.routes().set_tcp_nodelay(true);
        server_.routes().Get(R"(/files/(.+))", [this](const httplib::Request& req, httplib::Response& res) {
            const fs::path file = files_ / path_from_utf8(req.matches[1].str());
            std::error_code error;
            const auto size = fs::file_size(file, error);
            auto in = std::make_shared<std::ifstream>(file, std::ios::binary);
            if (error || !*in) {
                res.status = 404;
                return;
            }
            res.set_content_provider(static_cast<std::size_t>(size), "application/octet-stream",
                                     [this, in](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                         std::vector<char> piece(std::min(length, piece_size));
                                         in->seekg(static_cast<std::streamoff>(offset));
                                         if (!in->read(piece.data(), static_cast<std::streamsize>(piece.size())))
                                             return false;
                                         link_.carry(piece.size());
                                         if (!sink.write(piece.data(), piece.size())) return false;
                                         sent_ += piece.size();
                                         return true;
                                     });
        });
        server_.start();
        server_.use_as_site();

        Json manifest = Json::parse(std::ifstream(release / "version.json"));
        const auto served = [&](Json& url) {
            const std::string address = url.get<std::string>();
            if (!address.starts_with(published_base)) throw std::runtime_error("unexpected address " + address);
            url = server_.url("/files/" + address.substr(std::string(published_base).size()));
        };
        for (Json& entry : manifest.at("files")) {
            served(entry.at("url"));
            if (entry.contains("chunks")) {
                served(entry.at("chunks").at("url"));
                large_ = entry;
            }
        }
        if (large_.is_null()) throw std::runtime_error("the release has no file with a chunk index");
        manifest_ = std::make_shared<const Json>(std::move(manifest));
    }

    std::shared_ptr<const Json> manifest() const { return manifest_; }
    const Json& large_entry() const { return large_; }
    fs::path published(const std::string& path) const { return files_ / path_from_utf8(path); }
    void reset_sent() { sent_ = 0; }
    std::uint64_t sent() const { return sent_; }

private:
    const fs::path files_;
    SharedLink link_;
    std::atomic<std::uint64_t> sent_{0};
    Json large_;
    std::shared_ptr<const Json> manifest_;
    test::HttpsServer server_;  // last: its handlers use the members above until it has stopped
};

// Writes `file`'s pages to disk and drops them from the page cache: a player's old file lies on
// disk, not in memory.
void drop_from_cache(const fs::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY);
    if (fd < 0) throw std::runtime_error("cannot open " + path_to_utf8(file));
    ::fdatasync(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
}

// One install run into fresh launcher folders, with `old_file` in the game folder or nothing.
class Run {
public:
    Run(ReleaseBehindLink& release, fs::path old_file) : release_(release), old_file_(std::move(old_file)) {}

    void prepare() {
        panel_.reset();
        state_.reset();
        where_.reset();
        where_ = std::make_unique<test::TempLocations>();
        panel_ = std::make_unique<test::RecordingReporter>();
        state_ = std::make_unique<LauncherState>("en");
        state_->set_remote_data(release_.manifest());
        if (!old_file_.empty()) {
            // Everything else of the release is in place already: only the large file changed.
            for (const Json& entry : release_.manifest()->at("files")) {
                const std::string path = entry.at("path").get<std::string>();
                const fs::path target = get_game_dir() / path_from_utf8(path);
                fs::create_directories(target.parent_path());
                fs::copy_file(entry.contains("chunks") ? old_file_ : release_.published(path), target);
            }
            drop_from_cache(large_target());
        }
        ::sync();
        release_.reset_sent();
    }

    void run() {
        bench::on_worker_thread([&] { install_or_update(*state_, *panel_, {}); });
        sent_ = release_.sent();
    }

    void verify() const {
        if (!panel_->only("error:").empty() || !state_->is_installed())
            throw std::runtime_error("the install run failed: " + panel_->last("error:"));
        if (!file_is_valid(large_target(), release_.large_entry().at("sha256").get<std::string>()))
            throw std::runtime_error("the installed file does not match the release");
        if (!old_file_.empty() && sent_ >= fs::file_size(large_target()))
            throw std::runtime_error("the update fetched the whole file (" + std::to_string(sent_) + " bytes)");
    }

    bench::Side side(const std::string& name) {
        return {name, [this] { prepare(); }, [this] { run(); }, [this] { verify(); }};
    }
    std::uint64_t sent() const { return sent_; }
    fs::path large_target() const {
        return get_game_dir() / path_from_utf8(release_.large_entry().at("path").get<std::string>());
    }

private:
    ReleaseBehindLink& release_;
    const fs::path old_file_;
    std::unique_ptr<test::TempLocations> where_;
    std::unique_ptr<test::RecordingReporter> panel_;
    std::unique_ptr<LauncherState> state_;
    std::uint64_t sent_ = 0;
};

double seconds_of(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// One update, for the bytes it fetches.
void measure_bytes(const fs::path& release_dir, const fs::path& old_file) {
    ReleaseBehindLink release(release_dir);
    Run update(release, old_file);
    update.prepare();
    update.run();
    update.verify();
    std::printf("update bytes: %llu\n", static_cast<unsigned long long>(update.sent()));
}

}  // namespace

int main(int argc, char** argv) {
    const bool bytes_only = argc == 4 && std::string(argv[1]) == "--bytes";
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: bench_delta_update [--bytes] RELEASE_DIR OLD_FILE [ROUNDS]\n");
        return 2;
    }
    try {
        if (bytes_only) {
            measure_bytes(path_from_utf8(argv[2]), path_from_utf8(argv[3]));
            return 0;
        }
        const int rounds = argc == 4 ? std::atoi(argv[3]) : 3;
        if (rounds < 1) throw std::invalid_argument("the number of rounds must be at least 1");
        ReleaseBehindLink release(path_from_utf8(argv[1]));
        const fs::path old_file = path_from_utf8(argv[2]);
        const double file_size =
            static_cast<double>(fs::file_size(release.published(release.large_entry().at("path").get<std::string>())));
        Run whole(release, {}), update(release, old_file);
        const bench::Side whole_side = whole.side("whole-file download"), update_side = update.side("update");

        // One untimed round of each first, as the other benchmarks do, then alternating rounds.
        bench::Times warm_up, whole_times, update_times;
        warm_up.measure(whole_side);
        warm_up.measure(update_side);
        std::vector<double> update_bytes;
        for (int round = 1; round <= rounds; ++round) {
            whole_times.measure(whole_side);
            update_times.measure(update_side);
            update_bytes.push_back(static_cast<double>(update.sent()));
            std::fprintf(stderr, "round %d: whole-file download %.3f s (%llu bytes), update %.3f s (%llu bytes)\n",
                         round, whole_times.wall.back(), static_cast<unsigned long long>(whole.sent()),
                         update_times.wall.back(), static_cast<unsigned long long>(update.sent()));
        }
        whole_times.print("whole-file download");
        update_times.print("update");

        // Where an update's time goes, for scale: the bytes alone over the link, and reading the
        // old file, once from disk and once from memory, as the run's check and cut read it.
        update.prepare();
        const double hashing = seconds_of([&] { calculate_sha256(update.large_target()); });
        const double cutting = seconds_of([&] { cut_file(update.large_target(), default_chunk_parameters); });
        std::printf(
            "for scale: the update's bytes over the link %.3f s, calculate_sha256 of the old file from disk "
            "%.3f s, cut_file of it from memory %.3f s\n",
            bench::median(update_bytes) / link_bytes_per_second, hashing, cutting);

        const double ratio = bench::median(update_times.wall) / bench::median(whole_times.wall);
        std::printf("delta-update: %.2f x whole-file download (goal <= 0.15), %.2f %% of the bytes\n", ratio,
                    100 * bench::median(update_bytes) / file_size);
        std::fflush(stdout);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "delta-update: %s\n", error.what());
        return 1;
    }
}
