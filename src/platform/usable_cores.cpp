#include "platform/usable_cores.h"

#include <algorithm>
#include <thread>

#ifdef _WIN32
#include <windows.h>

#include <bitset>
#else
#include <sched.h>
#endif

namespace kestrune::platform {

unsigned usable_cores() {
    unsigned count = 0;
#ifdef _WIN32
    DWORD_PTR process_mask = 0;
    DWORD_PTR system_mask = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process_mask, &system_mask) != 0)
        count = static_cast<unsigned>(std::bitset<sizeof(DWORD_PTR) * 8>(process_mask).count());
#else
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0) count = static_cast<unsigned>(CPU_COUNT(&set));
#endif
    if (count == 0) count = std::thread::hardware_concurrency();
    return std::max(1u, count);
}

}  // namespace kestrune::platform
