// Starting the installed game with the launcher's language handed over (profile and environment).
#pragma once

#include <string_view>

#include "update/launcher_state.h"

namespace kestrune {

// Syncs the game profile, then starts `launch_file` (relative to the game folder) as an independent
// process in the game folder: KESTRUNE_LANGUAGE set to the current language, KESTRUNE_DISPLAY_MODE
// removed, no arguments, never waited for. Throws std::runtime_error with the catalogue's
// missing_file text (naming the full path) when nothing is there or the path leaves the game
// folder, and with the system's reason when the start fails. The caller closes the window after.
void launch_game(const LauncherState& state, std::string_view launch_file);

}  // namespace kestrune
