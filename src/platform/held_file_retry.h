// On Windows an antivirus or a search indexer opens a file that was just written, for a moment and
// without sharing: a rename over it or of it, or its removal, then fails although nothing is wrong.
// Such failures are tried again for a while before they count. Linux has no such failure, so there
// every operation is tried once.
#pragma once

#include <chrono>
#include <functional>
#include <system_error>

namespace kestrune::platform {

// How long a file another program holds is waited for, and the pause between two tries.
struct HeldFileWait {
    std::chrono::milliseconds longest{10000};
    std::chrono::milliseconds pause{50};
};

// True for the errors a program holding the file causes: on Windows ERROR_SHARING_VIOLATION,
// ERROR_LOCK_VIOLATION and ERROR_ACCESS_DENIED (what a rename over a file open elsewhere gives).
// Always false on Linux.
bool is_held_elsewhere(const std::error_code& error);

// Calls `attempt` until it succeeds, fails otherwise than by a held file, or `wait.longest` has
// passed; returns its last error.
std::error_code retry_while_held(const std::function<std::error_code()>& attempt, const HeldFileWait& wait = {});

}  // namespace kestrune::platform
