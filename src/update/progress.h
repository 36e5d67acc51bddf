// The progress bar's value part-way through a list of entries.
#pragma once

#include <cmath>
#include <cstddef>

namespace kestrune {

// After `done` of `total` entries, on a bar that runs from `from` to `from + span`: the share is
// truncated in double precision, so every step shows the same value on every platform.
inline int progress_after(std::size_t done, std::size_t total, int from, int span) {
    return from + static_cast<int>(std::trunc(static_cast<double>(done) / static_cast<double>(total) * span));
}

}  // namespace kestrune
