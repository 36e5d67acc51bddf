// The progress of one install run as the player sees it: the bar between the values the run posts
// after each entry follows the bytes of the entry it waits for, and a line tells how much has come
// of how much, how fast and how long is left. The transfers feed it from their own threads; it posts
// the panel at its own pace, at most once per interval however many connections run, on a thread
// of its own, so that neither a transfer nor the UI thread waits for it.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "transfer/download.h"
#include "transfer/transfer_rate.h"
#include "update/launcher_state.h"
#include "update/panel_reporter.h"
#include "update/progress_line.h"

namespace kestrune {

struct ProgressPace {
    std::chrono::milliseconds interval{100};       // between two posts at most: ten a second
    std::chrono::milliseconds speed_window{3000};  // what the speed is measured over
};

class RunProgress {
public:
    using Pace = ProgressPace;
    // What the run does besides receiving bytes, told in the line instead of the figures.
    enum class Phase { downloading, checking, extracting };

    RunProgress(PanelReporter& panel, const LauncherState& state, Pace pace = {});
    // Stops posting and empties the line: no download runs any more.
    ~RunProgress();
    RunProgress(const RunProgress&) = delete;
    RunProgress& operator=(const RunProgress&) = delete;

    // --- From the run's thread ---
    // A value the run posts at its own point (after an entry, before an archive, at the end): posted
    // now, and never undercut by what the bytes post later.
    void post(int value);
    // From here the bar moves from `from` toward `to` (never reaching it) with the bytes of `entry`.
    void follow(std::size_t entry, int from, int to);
    // The same with the bytes an archive's extraction writes, out of `unpacked` (when known).
    void follow_extraction(std::optional<std::uint64_t> unpacked, int from, int to);
    void set_phase(Phase phase);
    // `entry` needs a download of `size` bytes (unknown: the first answer's announced length).
    void expect(std::size_t entry, std::optional<std::uint64_t> size);
    // A new attempt at `entry`: its bytes come again, toward `size` or the new answer's length.
    void restart(std::size_t entry, std::optional<std::uint64_t> size);
    // Everything of `entry` has come, whatever was announced.
    void finished(std::size_t entry);
    // No entry will be added: once every size is known, the line tells the total.
    void all_expected();

    // --- From any thread ---
    // For the transfers of `entry`, expected before.
    BodyPieces pieces(std::size_t entry);
    // For the bytes of `entry` that an earlier run kept: toward the entry, not this run's bytes.
    KeptBytes kept_bytes(std::size_t entry);
    // The same for download_file's callback (bytes so far, announced length).
    DownloadProgress download_progress(std::size_t entry);
    // For an archive's extraction: the unpacked bytes of each member written.
    std::function<void(std::uint64_t bytes)> extraction();

    struct Snapshot {
        DownloadFigures figures;
        std::optional<double> seconds_left;  // with a known total and a speed above zero
    };
    // The figures as the last post saw them.
    Snapshot snapshot() const;

private:
    struct Entry {
        std::atomic<std::uint64_t> received{0};  // of the current attempt
        std::atomic<long long> expected{-1};     // -1 until known
        std::atomic<bool> finished{false};
    };
    struct Following {
        std::shared_ptr<Entry> entry;  // null: the extraction
        int from = 0, to = 0;
    };

    std::shared_ptr<Entry> entry(std::size_t index);
    void add(Entry& entry, std::size_t size, long long length);
    void tick(const std::stop_token& stop);
    void post_if_changed(TransferRate::Clock::time_point now);
    int bar_value() const;          // under mutex_
    std::string line_text() const;  // under mutex_
    DownloadFigures figures() const;

    PanelReporter& panel_;
    const LauncherState& state_;
    const Pace pace_;

    std::atomic<std::uint64_t> received_{0};  // every byte of the run, all attempts
    std::atomic<std::uint64_t> extracted_{0};

    mutable std::mutex mutex_;  // also orders the posts, so the bar never goes back
    std::map<std::size_t, std::shared_ptr<Entry>> entries_;
    std::optional<Following> following_;
    std::optional<std::uint64_t> unpacked_;
    Phase phase_ = Phase::downloading;
    bool all_expected_ = false;
    TransferRate rate_;
    Snapshot last_snapshot_;
    int posted_value_ = 0;
    std::string posted_line_;
    TransferRate::Clock::time_point posted_at_{};       // of any post
    TransferRate::Clock::time_point posted_line_at_{};  // of the last line
    std::uint64_t posted_received_ = 0;
    std::condition_variable_any wake_;
    std::jthread ticker_;  // last: it uses the members above
};

}  // namespace kestrune
