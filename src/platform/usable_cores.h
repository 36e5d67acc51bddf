// How many processors this process may run on: fewer than the machine has when it is confined to
// some of them (an affinity mask, a container's CPU set).
#pragma once

namespace kestrune::platform {

// At least 1; std::thread::hardware_concurrency when the system cannot tell. On Windows, the
// processors of the process's own group.
unsigned usable_cores();

}  // namespace kestrune::platform
