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

// `job(i)` gives job i, made there (ValidationJobSource) or by reference to a list made beforehand,
// which is then not copied.
template <typename Jobs>
void validate_jobs_in_order(std::size_t count, const Jobs& job, unsigned threads,
                            const std::function<void(std::size_t, bool)>& on_result,
                            const std::function<void(std::size_t, bool)>& on_checked) {
    std::vector<Outcome> outcomes(count);
    std::mutex mutex;
    std::condition_variable ready;
    std::atomic<std::size_t> next{0};
    std::atomic<bool> stop{false};

    auto work = [&] {
        for (std::size_t i = next++; i < count && !stop; i = next++) {
            Outcome outcome;
            try {
                const ValidationJob& checked = job(i);
                outcome.valid = checked.file && file_is_valid(*checked.file, checked.sha256);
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
    const unsigned thread_count = std::clamp<unsigned>(threads, 1, static_cast<unsigned>(std::max<std::size_t>(count, 1)));
    std::vector<std::jthread> workers;
    for (unsigned t = 0; t < thread_count; ++t) workers.emplace_back(work);

    // Workers stop taking new files as soon as the caller's walk ends, normally or not.
    struct StopOnExit {
        std::atomic<bool>& flag;
        ~StopOnExit() { flag = true; }
    } stop_on_exit{stop};

    for (std::size_t i = 0; i < count; ++i) {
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

}  // namespace

// hardware_concurrency may return 0 when the count is unknown; the result is then 2.
unsigned hashing_threads() { return std::max(2u, std::thread::hardware_concurrency()); }

void validate_in_order(std::size_t count, const ValidationJobSource& job, unsigned threads,
                       const std::function<void(std::size_t, bool)>& on_result,
                       const std::function<void(std::size_t, bool)>& on_checked) {
    validate_jobs_in_order(count, job, threads, on_result, on_checked);
}

void validate_in_order(const std::vector<ValidationJob>& jobs, unsigned threads,
                       const std::function<void(std::size_t, bool)>& on_result,
                       const std::function<void(std::size_t, bool)>& on_checked) {
    validate_jobs_in_order(
        jobs.size(), [&jobs](std::size_t index) -> const ValidationJob& { return jobs[index]; }, threads, on_result,
        on_checked);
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
