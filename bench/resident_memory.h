// The resident memory of this process, for the benchmarks that measure what a piece of work adds
// at its peak (archive-memory, manifest-memory).
#pragma once

#include <fstream>
#include <stdexcept>
#include <string>

namespace kestrune::bench {

// A "VmRSS:" (resident now) or "VmHWM:" (the peak) line of /proc/self/status, in KiB.
inline long status_kib(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0) return std::stol(line.substr(field.size()));
    throw std::runtime_error("no " + field + " in /proc/self/status");
}

// Sets the peak (VmHWM) back to what is resident now, so that it tells the peak of what follows.
inline void reset_peak() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.close();
    if (!clear) throw std::runtime_error("cannot reset the peak through /proc/self/clear_refs");
}

}  // namespace kestrune::bench
