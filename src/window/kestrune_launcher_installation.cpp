// What the player does to the installation from the window: play, change the folder, uninstall,
// recreate the desktop shortcut. Each wraps its widget-free operation in the launcher's dialogs.
#include <QTimer>

#include "foundation/settings.h"
#include "integration/desktop_shortcut.h"
#include "integration/game_launch.h"
#include "integration/install_folder_change.h"
#include "integration/program_folder_guard.h"
#include "integration/uninstall.h"
#include "platform/path_rules.h"
#include "platform/paths.h"
#include "update/outcome_rows.h"
#include "window/kestrune_launcher.h"
#include "window/launcher_panel.h"

namespace kestrune {

void KestruneLauncher::launch_game(const std::string& launch_file) {
    kestrune::launch_game(*state_, launch_file);
    QTimer::singleShot(timings_.close_after_launch_ms, this, [this] { close(); });
}

void KestruneLauncher::set_install_dir(const std::string& install_dir) {
    if (refuse_while_running()) return;
    const auto old_dir = get_install_dir();
    const auto new_dir = path_from_utf8(install_dir);
    if (platform::same_path(old_dir, new_dir)) return;
    // Refused before the move question: even unmoved, the game's folder would be cleared later.
    if (const auto refusal = program_folder_refusal(current_language(), new_dir)) {
        custom_confirm(tr("error"), *refusal, tr("ok"), tr("close"), true);
        return;
    }

    std::error_code missing;
    if (std::filesystem::exists(old_dir, missing) &&
        custom_confirm(tr("move_install_title"), tr("move_install_message"), tr("move"), tr("do_not_move"))) {
        try {
            move_installation(*state_, old_dir, new_dir);
        } catch (const std::exception& error) {
            // Fixed French text in both languages, as the studio's support expects it.
            custom_confirm(tr("error"), std::string("Impossible de déplacer l'installation :\n\n") + error.what(),
                           tr("ok"), tr("close"), true);
            return;
        }
    }
    record_install_dir(*state_, new_dir);
    apply_row(panel(), *state_, Row::folder_changed);
    refresh_settings_page();
}

void KestruneLauncher::uninstall_game() {
    if (refuse_while_running()) return;
    if (!custom_confirm(tr("uninstall_title"), tr("uninstall_message"), tr("uninstall"), tr("cancel"), true)) return;
    try {
        uninstall_game_files(*state_);
        apply_row(panel(), *state_, Row::not_installed);
        custom_confirm(tr("uninstall_done_title"), tr("uninstall_done_message"), tr("ok"), tr("close"));
    } catch (const std::exception& error) {
        custom_confirm(tr("error"), tr("uninstall_error", {{"error", error.what()}}), tr("ok"), tr("close"), true);
    }
}

void KestruneLauncher::force_create_desktop_shortcut() {
    try {
        create_desktop_shortcut(*state_);
        custom_confirm(tr("shortcut_created_title"), tr("shortcut_created_message"), tr("ok"), tr("close"));
    } catch (const std::exception& error) {
        custom_confirm(tr("error"), tr("shortcut_error", {{"error", error.what()}}), tr("ok"), tr("close"), true);
    }
}

}  // namespace kestrune
