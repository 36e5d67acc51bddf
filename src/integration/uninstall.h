// Uninstalling the game: the installation folder and the desktop shortcut go, the launcher stays.
#pragma once

#include <chrono>
#include <filesystem>

#include "platform/user_folders.h"
#include "update/launcher_state.h"

namespace kestrune {

// Ends a running game, removes the installation folder and then the desktop shortcut, and marks
// the game not installed. The settings file, the game profile and the folders holding them are
// never removed: when the installation folder holds them, everything else in it is. Nor is anything
// in the launcher's program folder `program_dir`: an installation folder that holds it loses
// everything else; one that is that folder or lies in it is refused before anything is done. A
// missing folder or shortcut is fine, and a shortcut that cannot be removed is ignored. Throws
// std::runtime_error with the reason when a run is in progress, when the installation folder is
// refused or is not a folder, or when an entry cannot be removed; then what was removed stays
// removed and the shortcut and the state are left as they were.
void uninstall_game_files(LauncherState& state, std::chrono::milliseconds kill_wait = std::chrono::seconds(10),
                          const std::filesystem::path& program_dir = platform::executable_dir());

}  // namespace kestrune
