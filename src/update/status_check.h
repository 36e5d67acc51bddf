// The status check: compares the installed game with the release manifest and leaves the
// launcher panel in one of its outcome rows.
#pragma once

#include "transfer/http_client.h"
#include "update/launcher_state.h"
#include "update/panel_reporter.h"

namespace kestrune {

// Runs the whole check on the calling (worker) thread; every effect goes through `panel`.
// Never throws: any error ends in the check failed row and the error box.
void check_status(LauncherState& state, PanelReporter& panel, const HttpOptions& manifest_options = {});

}  // namespace kestrune
