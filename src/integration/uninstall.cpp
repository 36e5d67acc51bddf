/*
 * Removes the installed game while sparing the launcher's data and program folder. Every refusal
 * that needs no disk change comes before the game is ended, and the state is updated last, so an
 * exception on the way leaves it saying what it said before.
 */
#include "integration/uninstall.h"

#include <stdexcept>

#include "foundation/settings.h"
#include "integration/desktop_shortcut.h"
#include "integration/folder_removal.h"
#include "integration/program_folder_guard.h"
#include "integration/run_guard.h"
#include "platform/game_kill.h"
#include "platform/path_rules.h"
#include "platform/paths.h"
#include "transfer/file_errors.h"

namespace kestrune {

void uninstall_game_files(LauncherState& state, std::chrono::milliseconds kill_wait,
                          const std::filesystem::path& program_dir) {
    refuse_during_run(state);
    const auto install_dir = get_install_dir();
    // Removing around the launcher's folder still removes the game; inside it, nothing could go.
    const auto overlap = program_folder_overlap(install_dir, program_dir);
    if (overlap == ProgramFolderOverlap::same || overlap == ProgramFolderOverlap::inside)
        throw std::runtime_error(program_folder_message(state.current_language(), install_dir, program_dir, overlap));
    auto kept = launcher_data_paths();
    // Only here does the program folder need sparing: it lies somewhere below the folder about to
    // be emptied.
    if (overlap == ProgramFolderOverlap::holds) kept.trees.push_back(platform::resolved(program_dir));

    // The game is ended before the removal, since Windows does not delete the files of a running
    // program.
    platform::kill_running_game(kill_wait);
    std::error_code error;
    const auto status = std::filesystem::symlink_status(install_dir, error);
    // A missing folder may also set the error code, so not_found is let through: there is nothing
    // to remove, but the shortcut and the state are still dealt with.
    if (error && status.type() != std::filesystem::file_type::not_found)
        throw_file_error("Cannot remove", install_dir, error);
    if (std::filesystem::exists(status)) {
        if (!std::filesystem::is_directory(status))
            throw std::runtime_error(path_to_utf8(install_dir) + " is not a folder.");
        // Resolved like the program folder added to the kept trees; a link among the parent
        // folders could otherwise give one place two spellings.
        remove_tree_keeping(platform::resolved(install_dir), kept);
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
