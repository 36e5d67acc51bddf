// Ending a running game before its files are replaced or removed (install run, uninstall).
#pragma once

#include <chrono>

namespace kestrune::platform {

// The game's image name; fixed, whatever the release manifest names as its launch file.
inline constexpr const char* GAME_IMAGE_NAME = "Kestrune.exe";

// Force-ends every running process of the current user whose image name is GAME_IMAGE_NAME and
// waits at most `wait` for them to be gone. Never throws: nothing running, or nothing allowed to be
// ended, is not an error here.
// Windows: runs the system's taskkill.exe /f /im Kestrune.exe, hidden, and waits for it.
// Linux: SIGKILL to the processes with the same real user whose name (/proc/<pid>/comm, or the
// executable's file name) is exactly Kestrune.exe; never the launcher itself, never anyone else's.
void kill_running_game(std::chrono::milliseconds wait = std::chrono::seconds(10));

}  // namespace kestrune::platform
