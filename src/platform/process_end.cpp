/*
 * Ends the process in two steps, the stream flush first, since TerminateProcess discards whatever
 * is still buffered.
 */
#include "platform/process_end.h"

#include <cstdio>
#include <cstdlib>

#ifdef _WIN32
#include <windows.h>
#endif

namespace kestrune::platform {

void end_process_now(int status) {
    std::fflush(nullptr);
#ifdef _WIN32
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
#endif
    std::_Exit(status);
}

}  // namespace kestrune::platform
