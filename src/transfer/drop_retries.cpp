#include "transfer/drop_retries.h"

namespace kestrune {

bool connection_dropped(const std::exception_ptr& error) {
    if (!error) return false;
    try {
        std::rethrow_exception(error);
    } catch (const SiteUnreachable&) {
        return true;
    } catch (const ConnectionDropped&) {
        return true;
    } catch (...) {
        return false;
    }
}

std::optional<std::chrono::milliseconds> DropRetryCounter::after_failure(const std::exception_ptr& error,
                                                                         const std::optional<ResumePoint>& kept) {
    if (policy_.tries <= 0 || !connection_dropped(error)) return std::nullopt;
    if (!kept) {
        // Nothing to go on from (a body under the size that gets a record, or no validator): it starts
        // afresh, once, since a fresh start cannot show that a try brought anything new.
        if (restarted_) return std::nullopt;
        restarted_ = true;
        return policy_.first_pause;
    }
    if (kept->kept > best_) {
        best_ = kept->kept;
        fruitless_ = 0;
        return policy_.first_pause;
    }
    if (++fruitless_ >= policy_.tries) return std::nullopt;
    return policy_.first_pause * (1 << fruitless_);
}

}  // namespace kestrune
