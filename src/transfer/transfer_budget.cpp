#include "transfer/transfer_budget.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "foundation/settings.h"
#include "transfer/http_transfer.h"

namespace kestrune {

TransferBudget::TransferBudget(std::function<std::uint64_t()> limit, std::chrono::milliseconds refresh)
    : source_(std::move(limit)), refresh_(refresh) {
    std::lock_guard lock(mutex_);
    refresh_locked(Clock::now(), true);
}

std::uint64_t TransferBudget::burst(std::uint64_t limit) {
    return std::max<std::uint64_t>(limit / 10, CURL_MAX_WRITE_SIZE);
}

void TransferBudget::reload() {
    std::lock_guard lock(mutex_);
    refresh_locked(Clock::now(), true);
}

std::uint64_t TransferBudget::limit() {
    std::lock_guard lock(mutex_);
    refresh_locked(Clock::now(), false);
    return limit_;
}

void TransferBudget::refresh_locked(Clock::time_point now, bool force) {
    if (!force && now - asked_ < refresh_) return;
    asked_ = now;
    std::uint64_t next = limit_;
    try {
        next = source_();
    } catch (const std::exception&) {
        // A cap that cannot be read now keeps the one in force: no download fails for it.
    }
    if (next == limit_) return;
    refill_locked(now);
    const bool was_unlimited = limit_ == 0;
    limit_ = next;
    // A new cap starts with its burst; a changed one keeps what is left, debt included.
    const double full = static_cast<double>(burst(limit_));
    level_ = was_unlimited ? full : std::min(level_, full);
    filled_ = now;
}

void TransferBudget::refill_locked(Clock::time_point now) {
    if (limit_ == 0) return;
    const double seconds = std::chrono::duration<double>(now - filled_).count();
    level_ = std::min(level_ + seconds * static_cast<double>(limit_), static_cast<double>(burst(limit_)));
    filled_ = now;
}

bool TransferBudget::take(std::size_t bytes) {
    std::lock_guard lock(mutex_);
    const auto now = Clock::now();
    refresh_locked(now, false);
    if (limit_ != 0) {
        refill_locked(now);
        if (level_ <= 0) return false;
        level_ -= static_cast<double>(bytes);
    }
    drawn_ += bytes;
    return true;
}

std::uint64_t TransferBudget::drawn() {
    std::lock_guard lock(mutex_);
    return drawn_;
}

std::chrono::milliseconds TransferBudget::wait() {
    std::lock_guard lock(mutex_);
    const auto now = Clock::now();
    refresh_locked(now, false);
    if (limit_ == 0) return std::chrono::milliseconds(0);
    refill_locked(now);
    if (level_ > 0) return std::chrono::milliseconds(0);
    // Until the debt is repaid and a byte more has come in; the clock's next tick at the soonest.
    const double seconds = (1 - level_) / static_cast<double>(limit_);
    return std::chrono::milliseconds(std::max<long long>(1, static_cast<long long>(std::ceil(seconds * 1000))));
}

std::shared_ptr<TransferBudget> download_budget() {
    static const auto budget = std::make_shared<TransferBudget>([] { return get_download_limit(); });
    return budget;
}

void resume_within_budget(const std::vector<Transfer*>& transfers) {
    std::vector<Transfer*> paused;
    for (Transfer* transfer : transfers)
        if (transfer->paused) paused.push_back(transfer);
    if (paused.empty()) return;
    // Oldest first: each connection gets its turn, whichever came first in the list.
    std::sort(paused.begin(), paused.end(),
              [](const Transfer* a, const Transfer* b) { return a->paused_since < b->paused_since; });
    for (Transfer* transfer : paused) {
        if (transfer->budget->wait().count() > 0) break;
        transfer->paused = false;
        transfer->last_activity = TransferBudget::Clock::now();
        // Hands over the piece held back first (the body callback may pause the transfer again).
        const CURLcode resumed = curl_library().easy_pause(transfer->easy, CURLPAUSE_CONT);
        if (resumed != CURLE_OK && !transfer->failure)
            transfer->failure = std::make_exception_ptr(
                HttpError("Request to " + transfer->url + " failed: " + curl_library().easy_strerror(resumed)));
    }
}

}  // namespace kestrune
