// The download speed cap: one token bucket that every capped transfer draws its bytes from,
// whatever the number of connections, so that six connections together keep to the cap a player
// set. A transfer that finds the bucket empty pauses (its write callback returns
// CURL_WRITEFUNC_PAUSE) and the thread driving its multi handle lets it go on once the bucket has
// refilled. Read time-outs count only the time a transfer was let run, as curl's own speed floor
// (CURLOPT_LOW_SPEED_*) does: it leaves paused transfers out.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace kestrune {

struct Transfer;

class TransferBudget {
public:
    using Clock = std::chrono::steady_clock;

    // `limit` gives the cap in bytes per second, 0 for none. It is asked at construction, by
    // reload(), and again whenever `refresh` has passed since it last was, so that a cap changed
    // during a download takes effect within that time.
    explicit TransferBudget(std::function<std::uint64_t()> limit,
                            std::chrono::milliseconds refresh = std::chrono::milliseconds(1000));
    TransferBudget(const TransferBudget&) = delete;
    TransferBudget& operator=(const TransferBudget&) = delete;

    // Asks `limit` now: a run starts with the cap saved at that moment.
    void reload();

    // The cap in force, bytes per second; 0 for none.
    std::uint64_t limit();

    // Draws `bytes` that a transfer has just received. True when the bucket had any left: the
    // bytes are taken, even past its level, and that debt is repaid before anything else passes.
    // False when it is empty: nothing is taken, and the transfer should pause until wait() is zero.
    bool take(std::size_t bytes);

    // How long until take() can succeed: zero now, or when there is no cap.
    std::chrono::milliseconds wait();

    // Every byte take() has let through so far, capped or not: what the transfers received.
    std::uint64_t drawn();

    // The bucket holds a tenth of a second of the cap, at least one piece of a transfer's body: a
    // small burst, so that over any few seconds the bytes stay within a few hundredths of the cap.
    static std::uint64_t burst(std::uint64_t limit);

private:
    void refresh_locked(Clock::time_point now, bool force);
    void refill_locked(Clock::time_point now);

    const std::function<std::uint64_t()> source_;
    const std::chrono::milliseconds refresh_;
    std::mutex mutex_;
    std::uint64_t limit_ = 0;
    double level_ = 0;  // bytes that may pass now; below zero while a debt is repaid
    Clock::time_point filled_;
    Clock::time_point asked_;
    std::uint64_t drawn_ = 0;
};

// The budget of the launcher's downloads (the install/update run's files, archive, chunk ranges and
// indexes, and the launcher's own update), its cap read from the settings file's `download_limit`.
// download_http_options() hands it to every download; news and pictures go without it.
std::shared_ptr<TransferBudget> download_budget();

// Lets the paused transfers among `transfers` go on, those paused longest first, while their
// budget has bytes for them; each goes back to counting its read time-out from now. Called by the
// thread that drives their multi handle, between two curl_multi_perform.
void resume_within_budget(const std::vector<Transfer*>& transfers);

}  // namespace kestrune
