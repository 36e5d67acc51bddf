// Spreading independent pieces of work over a few threads.
#pragma once

#include <cstddef>
#include <functional>

namespace kestrune {

// Calls `work(i)` for every i in [0, count) on up to `threads` threads, taking indices in
// increasing order. After the first exception no new index is started; once all threads have
// stopped, that exception is rethrown.
void parallel_for(std::size_t count, unsigned threads, const std::function<void(std::size_t)>& work);

}  // namespace kestrune
