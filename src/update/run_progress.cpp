#include "update/run_progress.h"

#include <algorithm>
#include <cmath>

namespace kestrune {

RunProgress::RunProgress(PanelReporter& panel, const LauncherState& state, Pace pace)
    : panel_(panel), state_(state), pace_(pace), rate_(pace.speed_window), ticker_([this](const std::stop_token& stop) {
          tick(stop);
      }) {}

RunProgress::~RunProgress() {
    ticker_.request_stop();
    wake_.notify_all();
    ticker_.join();
    std::lock_guard lock(mutex_);
    try {
        if (posted_line_.empty()) return;
        // Still at the pace: the run's end must not make one post too many in its last second.
        std::this_thread::sleep_until(posted_at_ + pace_.interval);
        panel_.set_progress_line(posted_value_, "");
    } catch (...) {
        // A panel that cannot take the call any more has no line to empty.
    }
}

void RunProgress::post(int value) {
    std::lock_guard lock(mutex_);
    panel_.set_progress(value);
    posted_value_ = std::max(posted_value_, value);
    posted_at_ = TransferRate::Clock::now();
}

void RunProgress::follow(std::size_t index, int from, int to) {
    auto followed = entry(index);
    std::lock_guard lock(mutex_);
    following_ = Following{std::move(followed), from, to};
}

void RunProgress::follow_extraction(std::optional<std::uint64_t> unpacked, int from, int to) {
    std::lock_guard lock(mutex_);
    following_ = Following{nullptr, from, to};
    unpacked_ = unpacked;
}

void RunProgress::set_phase(Phase phase) {
    std::lock_guard lock(mutex_);
    phase_ = phase;
}

void RunProgress::expect(std::size_t index, std::optional<std::uint64_t> size) { restart(index, size); }

void RunProgress::restart(std::size_t index, std::optional<std::uint64_t> size) {
    auto known = entry(index);
    known->received = 0;
    known->finished = false;
    known->expected = size ? static_cast<long long>(*size) : -1;
}

void RunProgress::finished(std::size_t index) { entry(index)->finished = true; }

void RunProgress::all_expected() {
    std::lock_guard lock(mutex_);
    all_expected_ = true;
}

std::shared_ptr<RunProgress::Entry> RunProgress::entry(std::size_t index) {
    std::lock_guard lock(mutex_);
    auto& known = entries_[index];
    if (!known) known = std::make_shared<Entry>();
    return known;
}

void RunProgress::add(Entry& entry, std::size_t size, long long length) {
    // The first length announced stands: a later piece must not change the total under the player.
    long long unknown = -1;
    if (length >= 0) entry.expected.compare_exchange_strong(unknown, length);
    entry.received += size;
    received_ += size;
}

KeptBytes RunProgress::kept_bytes(std::size_t index) {
    return [fed = entry(index)](std::uint64_t bytes) { fed->received += bytes; };
}

BodyPieces RunProgress::pieces(std::size_t index) {
    return [this, fed = entry(index)](std::size_t size, long long length) { add(*fed, size, length); };
}

DownloadProgress RunProgress::download_progress(std::size_t index) {
    // download_file tells the bytes so far; one download runs at a time on its thread.
    auto so_far = std::make_shared<std::uint64_t>(0);
    return [this, fed = entry(index), so_far](std::uint64_t received, long long length) {
        if (received < *so_far) *so_far = 0;  // a new request: its bytes come anew
        add(*fed, static_cast<std::size_t>(received - *so_far), length);
        *so_far = received;
    };
}

std::function<void(std::uint64_t)> RunProgress::extraction() {
    return [this](std::uint64_t bytes) { extracted_ += bytes; };
}

RunProgress::Snapshot RunProgress::snapshot() const {
    std::lock_guard lock(mutex_);
    return last_snapshot_;
}

void RunProgress::tick(const std::stop_token& stop) {
    std::mutex pause;
    std::unique_lock pause_lock(pause);
    for (;;) {
        wake_.wait_for(pause_lock, stop, pace_.interval, [] { return false; });
        if (stop.stop_requested()) return;
        std::lock_guard lock(mutex_);
        post_if_changed(TransferRate::Clock::now());
    }
}

DownloadFigures RunProgress::figures() const {
    DownloadFigures figures;
    figures.received = received_;
    figures.bytes_per_second = rate_.bytes_per_second();
    if (!all_expected_) return figures;
    std::uint64_t to_come = 0;
    for (const auto& [index, known] : entries_) {
        const long long expected = known->expected;
        if (known->finished) continue;
        if (expected < 0) return figures;  // a size not known yet: no total rather than a wrong one
        to_come += static_cast<std::uint64_t>(expected) - std::min<std::uint64_t>(known->received, expected);
    }
    figures.total = figures.received + to_come;
    return figures;
}

int RunProgress::bar_value() const {
    if (!following_) return posted_value_;
    double done = 0;
    if (following_->entry) {
        const Entry& followed = *following_->entry;
        const long long expected = followed.expected;
        if (followed.finished || expected <= 0) return posted_value_;
        done = static_cast<double>(followed.received) / static_cast<double>(expected);
    } else {
        if (!unpacked_ || *unpacked_ == 0) return posted_value_;
        done = static_cast<double>(extracted_) / static_cast<double>(*unpacked_);
    }
    // Strictly inside the share: its end is the value the run posts when the entry is through.
    const int span = following_->to - following_->from;
    const int value = following_->from + static_cast<int>(std::trunc(std::min(done, 1.0) * span));
    return std::max(posted_value_, std::min(value, following_->to - 1));
}

std::string RunProgress::line_text() const {
    const std::string language = state_.current_language();
    if (phase_ == Phase::extracting) return tr_lang(language, "extracting");
    if (phase_ == Phase::checking) return tr_lang(language, "checking");
    // Nothing of a download on its way yet, or every one through while the run still checks files.
    const bool waiting = std::any_of(entries_.begin(), entries_.end(), [](const auto& known) {
        const Entry& entry = *known.second;
        return !entry.finished && (entry.expected < 0 || entry.received < static_cast<std::uint64_t>(entry.expected));
    });
    if (entries_.empty()) return all_expected_ ? std::string() : tr_lang(language, "checking");
    if (!waiting && !all_expected_) return tr_lang(language, "checking");
    return download_line(last_snapshot_.figures, language);
}

void RunProgress::post_if_changed(TransferRate::Clock::time_point now) {
    rate_.add(now, received_);
    last_snapshot_.figures = figures();
    last_snapshot_.seconds_left.reset();
    const auto& [received, total, speed] = last_snapshot_.figures;
    if (total && speed && *speed > 0) last_snapshot_.seconds_left = static_cast<double>(*total - received) / *speed;

    // The run's own values count toward the pace too.
    if (now - posted_at_ < pace_.interval) return;
    const int value = bar_value();
    const std::string line = line_text();
    // Bytes that came without changing what is shown still make a post once a second, so that the
    // player sees the launcher is alive.
    const bool moving = received != posted_received_ && now - posted_line_at_ >= std::chrono::seconds(1);
    if (value == posted_value_ && line == posted_line_ && !moving) return;
    panel_.set_progress_line(value, line);
    posted_value_ = value;
    posted_line_ = line;
    posted_at_ = posted_line_at_ = now;
    posted_received_ = received;
}

}  // namespace kestrune
