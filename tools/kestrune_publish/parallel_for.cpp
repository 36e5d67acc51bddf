/*
 * Threads draw indices from one shared atomic counter, so a slow item delays only the thread that
 * holds it. The calling thread works too, then joins the others before it looks at the recorded
 * exception.
 */
#include "parallel_for.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace kestrune {

void parallel_for(std::size_t count, unsigned threads, const std::function<void(std::size_t)>& work) {
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::exception_ptr first_error;
    std::mutex error_mutex;

    auto worker = [&] {
        while (!failed.load()) {
            const std::size_t i = next.fetch_add(1);
            if (i >= count) return;
            try {
                work(i);
            } catch (...) {
                const std::lock_guard lock(error_mutex);
                if (!first_error) first_error = std::current_exception();
                failed.store(true);
            }
        }
    };

    // The caller counts as one thread: 8 threads for 3 items start 2 extra, and 0 threads is
    // treated as 1, starting none.
    const std::size_t extra = count == 0 ? 0 : std::min<std::size_t>(std::max(threads, 1u), count) - 1;
    std::vector<std::jthread> pool;
    pool.reserve(extra);
    for (std::size_t t = 0; t < extra; ++t) pool.emplace_back(worker);
    worker();      // the calling thread takes its share too
    pool.clear();  // joins
    if (first_error) std::rethrow_exception(first_error);
}

}  // namespace kestrune
