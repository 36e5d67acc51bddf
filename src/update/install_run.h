// The install/update run: brings the game folder in line with the release manifest, entry by entry
// or from the release archive, then records the version and creates the desktop shortcut.
#pragma once

#include <functional>

#include "transfer/http_client.h"
#include "update/launcher_state.h"
#include "update/panel_reporter.h"

namespace kestrune {

// What the run asks of the system around it.
struct RunServices {
    std::function<void()> kill_running_game;        // before any file is replaced
    std::function<void()> create_desktop_shortcut;  // after the version record, when wanted
    HttpOptions manifest_options{};
};

// Runs the whole install or update on the calling (worker) thread; every effect goes through
// `panel`. Never throws. Returns false without touching anything when another run is in progress.
bool install_or_update(LauncherState& state, PanelReporter& panel, const RunServices& services);

}  // namespace kestrune
