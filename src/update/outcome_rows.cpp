#include "update/outcome_rows.h"

namespace kestrune {

namespace {
// `unchanged` sends no widget call, so a failure row keeps whatever the previous row left on
// screen.
enum class Widgets { shown, hidden, unchanged };

struct RowLook {
    const char* status;
    const char* button;
    const char* colour;
    bool enabled;
    Widgets widgets;
};

RowLook look_of(Row row) {
    switch (row) {
        case Row::checking: return {"checking_files", "checking", "#2a3e72", false, Widgets::shown};
        case Row::launcher_updating: return {"launcher_updating", "checking", "#2a3e72", false, Widgets::shown};
        case Row::not_installed: return {"not_installed", "install", "#19c37d", true, Widgets::shown};
        case Row::update_available: return {"update_available", "update", "#f59e0b", true, Widgets::shown};
        case Row::up_to_date: return {"up_to_date", "play", "#00a8ff", true, Widgets::hidden};
        case Row::check_failed: return {"check_error", "retry", "#8a3145", true, Widgets::unchanged};
        case Row::run_failed: return {"update_error", "retry", "#8a3145", true, Widgets::unchanged};
        case Row::folder_changed: return {"install_dir_changed", "verify", "#2a3e72", true, Widgets::shown};
    }
    return look_of(Row::checking);
}

void apply_look(PanelReporter& panel, const LauncherState& state, const RowLook& look, const std::string& status) {
    panel.set_status(status);
    panel.set_button(state.tr(look.button), look.colour, look.enabled);
    if (look.widgets == Widgets::shown) panel.show_update_widgets();
    if (look.widgets == Widgets::hidden) panel.hide_update_widgets();
}
}  // namespace

void apply_row(PanelReporter& panel, LauncherState& state, Row row, const std::string& version) {
    // Set before the row is posted, so that a click on the row finds the field that goes with it.
    state.set_offline_launch(std::nullopt);
    const RowLook look = look_of(row);
    apply_look(panel, state, look, state.tr(look.status, {{"version", version}}));
}

void apply_row_saying(PanelReporter& panel, LauncherState& state, Row row, const std::string& status) {
    state.set_offline_launch(std::nullopt);
    apply_look(panel, state, look_of(row), status);
}

void apply_installed_row(PanelReporter& panel, LauncherState& state, const InstalledRelease& installed) {
    state.set_offline_launch(installed.launch);
    apply_look(panel, state, {"check_error_installed", "play", "#00a8ff", true, Widgets::hidden},
               state.tr("check_error_installed", {{"version", installed.version}}));
}

// `needs_update` counts only for an installed game: false with true still gives not_installed.
Row outcome_row(bool is_installed, bool needs_update) {
    if (!is_installed) return Row::not_installed;
    return needs_update ? Row::update_available : Row::up_to_date;
}

}  // namespace kestrune
