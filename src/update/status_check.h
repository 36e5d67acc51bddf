// The status check: compares the installed game with the release manifest and leaves the
// launcher panel in one of its outcome rows.
#pragma once

#include "transfer/http_client.h"
#include "update/launcher_state.h"
#include "update/launcher_update.h"
#include "update/panel_reporter.h"

namespace kestrune {

// Runs the whole check on the calling (worker) thread; every effect goes through `panel`.
// Never throws: any error ends in the check failed row, or in the row of the installed game when
// it is whole, with the error box unless the site could not be reached at all. Once the manifest is
// stored, a newer launcher it names is installed first (update_launcher, with `launcher`): when its
// installer starts, the check ends there and the panel is told to end the launcher; when that
// fails, the check goes on.
void check_status(LauncherState& state, PanelReporter& panel, const HttpOptions& manifest_options = {},
                  const LauncherUpdateSetup& launcher = running_launcher_update_setup());

// A quiet try while the installed game is offered without the site: fetches the manifest and,
// once it has one, goes on as check_status. Returns whether it had the manifest; a try that did
// not changed nothing, on screen, on disk or in `state`, and hashed nothing.
bool recheck_status(LauncherState& state, PanelReporter& panel, const HttpOptions& manifest_options = {},
                    const LauncherUpdateSetup& launcher = running_launcher_update_setup());

}  // namespace kestrune
