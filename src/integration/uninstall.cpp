#include "integration/uninstall.h"

#include <stdexcept>

#include "foundation/settings.h"
#include "integration/desktop_shortcut.h"
#include "integration/folder_removal.h"
#include "integration/run_guard.h"
#include "platform/game_kill.h"
#include "platform/paths.h"
#include "transfer/file_errors.h"

namespace kestrune {

void uninstall_game_files(LauncherState& state, std::chrono::milliseconds kill_wait) {
    refuse_during_run(state);
    platform::kill_running_game(kill_wait);

    const auto install_dir = get_install_dir();
    std::error_code error;
    const auto status = std::filesystem::symlink_status(install_dir, error);
    if (error && status.type() != std::filesystem::file_type::not_found)
        throw_file_error("Cannot remove", install_dir, error);
    if (std::filesystem::exists(status)) {
        if (!std::filesystem::is_directory(status))
            throw std::runtime_error(path_to_utf8(install_dir) + " is not a folder.");
        remove_tree_keeping(resolved(install_dir), launcher_data_paths());
    }

    try {
        remove_desktop_shortcut(state);
    } catch (const std::exception&) {
        // A shortcut left behind only starts the launcher, which offers to install again.
    }
    state.set_is_installed(false);
    state.set_needs_update(true);
}

}  // namespace kestrune
