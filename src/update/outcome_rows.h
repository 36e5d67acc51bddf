// The launcher panel's outcome rows: each sets the status text, the main button and the update
// widgets together, in that order.
#pragma once

#include <string>

#include "update/installed_release.h"
#include "update/launcher_state.h"
#include "update/panel_reporter.h"

namespace kestrune {

// launcher_updating: a newer launcher's installer is being fetched, before the game is compared.
enum class Row {
    checking,
    launcher_updating,
    not_installed,
    update_available,
    up_to_date,
    check_failed,
    run_failed,
    folder_changed
};

// `version` fills {version} where the row shows it (update available, up to date).
void apply_row(PanelReporter& panel, LauncherState& state, Row row, const std::string& version = {});

// `row` with `status` in place of its own text: a failed check or run that says what failed.
void apply_row_saying(PanelReporter& panel, LauncherState& state, Row row, const std::string& status);
// The row of a check that failed while the game is installed and whole: Play, which starts the
// installed game without the site.
void apply_installed_row(PanelReporter& panel, LauncherState& state, const InstalledRelease& installed);

// The row for a checked installation: not installed, update available or up to date.
Row outcome_row(bool is_installed, bool needs_update);

}  // namespace kestrune
