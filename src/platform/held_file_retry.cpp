#include "platform/held_file_retry.h"

#include <thread>

#ifdef _WIN32
#include <windows.h>
#endif

namespace kestrune::platform {

bool is_held_elsewhere(const std::error_code& error) {
#ifdef _WIN32
    if (error.category() != std::system_category()) return false;
    // Access denied is also what a truly protected file gives: that one costs the wait, then fails as before.
    return error.value() == ERROR_SHARING_VIOLATION || error.value() == ERROR_LOCK_VIOLATION ||
           error.value() == ERROR_ACCESS_DENIED;
#else
    (void)error;
    return false;
#endif
}

std::error_code retry_while_held(const std::function<std::error_code()>& attempt, const HeldFileWait& wait) {
    const auto give_up = std::chrono::steady_clock::now() + wait.longest;
    for (;;) {
        const std::error_code error = attempt();
        if (!is_held_elsewhere(error) || std::chrono::steady_clock::now() >= give_up) return error;
        std::this_thread::sleep_for(wait.pause);
    }
}

}  // namespace kestrune::platform
