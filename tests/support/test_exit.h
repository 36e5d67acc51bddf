// How a test program ends once its tests ran.
#pragma once

#include "platform/process_end.h"

namespace kestrune::test {

// Returns `result` to main, except on Windows: there the process ends at once, as the launcher
// ends (platform/process_end.h). Under Wine libstdc++'s detach call can hang for good after the
// window's tests, whose background jobs are abandoned as the launcher abandons its workers.
inline int finish_tests(int result) {
#ifdef _WIN32
    platform::end_process_now(result);
#else
    return result;
#endif
}

}  // namespace kestrune::test
