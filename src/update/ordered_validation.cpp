#include "update/ordered_validation.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

#include "transfer/hashing.h"

namespace kestrune {

namespace {
struct Outcome {
    bool done = false;
    bool valid = false;
    std::exception_ptr error;
};
}  // namespace

unsigned hashing_threads() { return std::max(2u, std::thread::hardware_concurrency()); }

void validate_in_order(const std::vector<ValidationJob>& jobs, unsigned threads,
                       const std::function<void(std::size_t, bool)>& on_result,
                       const std::function<void(std::size_t, bool)>& on_checked) {
    std::vector<Outcome> outcomes(jobs.size());
    std::mutex mutex;
    std::condition_variable ready;
    std::atomic<std::size_t> next{0};
    std::atomic<bool> stop{false};

    auto work = [&] {
        for (std::size_t i = next++; i < jobs.size() && !stop; i = next++) {
            Outcome outcome;
            try {
                outcome.valid = jobs[i].file && file_is_valid(*jobs[i].file, jobs[i].sha256);
                if (on_checked) on_checked(i, outcome.valid);
            } catch (...) {
                outcome.error = std::current_exception();
            }
            outcome.done = true;
            {
                std::lock_guard lock(mutex);
                outcomes[i] = std::move(outcome);
            }
            ready.notify_all();
        }
    };
    const unsigned count = std::clamp<unsigned>(threads, 1, static_cast<unsigned>(std::max<std::size_t>(jobs.size(), 1)));
    std::vector<std::jthread> workers;
    for (unsigned t = 0; t < count; ++t) workers.emplace_back(work);

    // Workers stop taking new files as soon as the caller's walk ends, normally or not.
    struct StopOnExit {
        std::atomic<bool>& flag;
        ~StopOnExit() { flag = true; }
    } stop_on_exit{stop};

    for (std::size_t i = 0; i < jobs.size(); ++i) {
        Outcome outcome;
        {
            std::unique_lock lock(mutex);
            ready.wait(lock, [&] { return outcomes[i].done; });
            outcome = outcomes[i];
        }
        if (outcome.error) std::rethrow_exception(outcome.error);
        on_result(i, outcome.valid);
    }
}

ValidationResults validate_all(const std::vector<ValidationJob>& jobs, unsigned threads) {
    ValidationResults results;
    try {
        validate_in_order(jobs, threads, [&](std::size_t, bool valid) { results.valid.push_back(valid); });
    } catch (...) {
        results.error = std::current_exception();
    }
    return results;
}

}  // namespace kestrune
