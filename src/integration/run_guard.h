// Keeps the folder change and uninstalling off the installation folder while an install run works.
#pragma once

#include <stdexcept>

#include "update/launcher_state.h"

namespace kestrune {

// Throws std::runtime_error when an install or update run is in progress.
inline void refuse_during_run(const LauncherState& state) {
    if (state.run_in_progress())
        throw std::runtime_error("An installation or update is in progress; try again when it has finished.");
}

}  // namespace kestrune
