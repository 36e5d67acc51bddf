// Keeps the folder change and uninstalling off the installation folder while an install run works.
#pragma once

#include <string>
#include <string_view>

#include "update/launcher_state.h"

namespace kestrune {

// What the player is told when a run is in progress, in `language` ("fr" or "en").
std::string run_in_progress_message(std::string_view language);

// Throws std::runtime_error with that message when an install or update run is in progress.
void refuse_during_run(const LauncherState& state);

}  // namespace kestrune
