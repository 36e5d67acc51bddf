// The main button's action, and how the status check and the install run are started.
#include "foundation/settings.h"
#include "integration/desktop_shortcut.h"
#include "integration/run_guard.h"
#include "platform/game_kill.h"
#include "update/status_check.h"
#include "widgets/background_job.h"
#include "window/kestrune_launcher.h"
#include "window/launcher_panel.h"
#include "window/posting_panel_reporter.h"

namespace kestrune {

void KestruneLauncher::start_check_thread() {
    // No result to hand back: the check reports each step through the reporter as it goes.
    run_in_background([state = state_, reporter = reporter_] { check_status(*state, *reporter); });
}

void KestruneLauncher::start_offline_recheck() {
    if (!state_->offline_launch() || state_->run_in_progress() || rechecking_->exchange(true)) return;
    run_in_background([state = state_, reporter = reporter_, rechecking = rechecking_] {
        recheck_status(*state, *reporter);
        rechecking->store(false);
    });
}

RunServices KestruneLauncher::run_services() const {
    RunServices services;
    services.kill_running_game = [] { platform::kill_running_game(); };
    services.create_desktop_shortcut = [state = state_] { create_desktop_shortcut(*state); };
    return services;
}

void KestruneLauncher::start_update_thread() {
    panel().disable_button();
    run_in_background([state = state_, reporter = reporter_, services = run_services()] {
        install_or_update(*state, *reporter, services);
    });
}

bool KestruneLauncher::refuse_while_running() {
    if (!state_->run_in_progress()) return false;
    custom_confirm(tr("launcher_title"), run_in_progress_message(current_language()), tr("ok"), tr("close"));
    return true;
}

void KestruneLauncher::on_main_button_click() {
    // After a language change the check can enable the button while a run still works.
    if (refuse_while_running()) return;
    // The installed game offered while the site could not be checked: it starts as it is.
    if (const auto offline_launch = state_->offline_launch()) {
        launch_game(*offline_launch);
        return;
    }
    const ManifestPtr manifest = state_->remote_data();
    if (manifest_missing(manifest)) {
        start_check_thread();
        return;
    }
    const bool installed = state_->is_installed();
    const bool needs_update = state_->needs_update();
    if (installed && !needs_update) {
        launch_game(state_->launch_file());
        return;
    }
    if (!installed) {
        const auto location = ask_install_location();
        if (!location) return;
        if (*location != get_current_install_dir()) set_install_dir(*location);
    }
    start_update_thread();
}

}  // namespace kestrune
