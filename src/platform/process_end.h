// Ending the launcher's process while worker threads may still be running.
#pragma once

namespace kestrune::platform {

// Flushes the C streams and ends this process at once with `status`: no static destructors, no
// atexit handlers, and on Windows no DLL detach calls either. ExitProcess makes those calls, and so
// exit() and _Exit() do; libstdc++'s can wait for good on a lock that a stopped worker held.
[[noreturn]] void end_process_now(int status);

}  // namespace kestrune::platform
