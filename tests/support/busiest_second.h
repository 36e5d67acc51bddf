// How many of a series of moments fall within one second at most: the pace of posts that a test
// bounds and a benchmark reports.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <vector>

namespace kestrune::test {

// `times` in the order they came.
inline std::size_t busiest_second(const std::vector<std::chrono::steady_clock::time_point>& times) {
    std::size_t most = 0;
    for (std::size_t first = 0, last = 0; last < times.size(); ++last) {
        while (times[last] - times[first] >= std::chrono::seconds(1)) ++first;
        most = std::max(most, last - first + 1);
    }
    return most;
}

}  // namespace kestrune::test
