/*
 * Moves an installation to another folder and, separately, records a chosen folder in the
 * settings. A move passes all its checks before it touches the disk, then clears the destination,
 * then renames, and copies only when the rename fails because the folders are on different file
 * systems. Neither public function calls the other: a move writes no settings, so until
 * record_install_dir runs the saved folder is still the old one.
 */
#include "integration/install_folder_change.h"

#include <stdexcept>

#include "foundation/settings.h"
#include "integration/folder_removal.h"
#include "integration/program_folder_guard.h"
#include "integration/run_guard.h"
#include "platform/path_rename.h"
#include "platform/path_rules.h"
#include "platform/paths.h"
#include "transfer/file_errors.h"
#include "update/manifest.h"

namespace kestrune {

namespace {
[[noreturn]] void refuse(const std::string& reason) { throw std::runtime_error(reason); }

// Both paths are resolved first, so that a link cannot hide that one folder lies in the other.
// With /games/k as the old folder, /games/k/new fails the first check and /games fails the second.
void refuse_unsafe_move(const std::filesystem::path& old_dir, const std::filesystem::path& new_dir) {
    const auto from = platform::resolved(old_dir);
    const auto to = platform::resolved(new_dir);
    if (platform::path_within(to, from))
        refuse("The new folder " + path_to_utf8(new_dir) + " lies inside the installation folder " +
               path_to_utf8(old_dir) + ".");
    // The destination is removed before the rename, so a destination that holds the old folder
    // would take the installation with it.
    if (platform::path_within(from, to))
        refuse("The new folder " + path_to_utf8(new_dir) + " holds the installation folder " + path_to_utf8(old_dir) +
               ".");
    const auto kept = launcher_data_paths();
    for (const auto& folder : {to, from})
        if (holds_kept_path(folder, kept))
            refuse("The folder " + path_to_utf8(folder) + " holds the launcher's settings or the game profile.");
    // symlink_status does not follow links, so a link to a folder is refused as well as a file or
    // a missing path. A failed query yields a type other than directory and ends in the same
    // refusal, which is why the error code is not read.
    std::error_code error;
    if (!std::filesystem::is_directory(std::filesystem::symlink_status(old_dir, error)))
        refuse(path_to_utf8(old_dir) + " is not a folder.");
}

void copy_then_remove(const std::filesystem::path& old_dir, const std::filesystem::path& new_dir) {
    std::error_code error;
    // Links are copied as links, so what they point to is not duplicated. No overwrite option is
    // given: the copy counts on move_installation having just removed the destination.
    std::filesystem::copy(old_dir, new_dir,
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks,
                          error);
    if (error) {
        try {
            remove_tree(new_dir);
        } catch (const std::exception&) {
            // The settings still name the old folder; a later move replaces this leftover.
        }
        throw std::runtime_error("Cannot copy " + path_to_utf8(old_dir) + " to " + path_to_utf8(new_dir) + ": " +
                                 error.message());
    }
    try {
        remove_tree(old_dir);
    } catch (const std::exception&) {
        // The new folder is complete; undoing now could only lose files.
    }
}
}  // namespace

void move_installation(const LauncherState& state, const std::filesystem::path& old_dir,
                       const std::filesystem::path& new_dir, const std::filesystem::path& program_dir) {
    refuse_during_run(state);
    // The new folder is cleared first and the old one goes: neither may reach the launcher's files.
    for (const auto& folder : {new_dir, old_dir})
        if (auto refusal = program_folder_refusal(state.current_language(), folder, program_dir)) refuse(*refusal);
    refuse_unsafe_move(old_dir, new_dir);
    // Only the parent is created. The destination itself must be absent, since a rename does not
    // replace a folder that has content.
    create_folders(new_dir.parent_path());
    remove_tree(new_dir);
    const std::error_code error = platform::rename_path(old_dir, new_dir);
    if (!error) return;
    // Any other rename failure is reported with the old folder still in place; only a leftover at
    // the destination is gone by then.
    if (!platform::is_cross_device(error)) throw_file_error("Cannot move", old_dir, error);
    copy_then_remove(old_dir, new_dir);
}

void record_install_dir(LauncherState& state, const std::filesystem::path& new_dir) {
    // Saving comes first because it can throw; the state below changes only once the settings name
    // the new folder.
    save_launcher_config({{"install_dir", path_to_utf8(new_dir)}, {"language", state.current_language()}});
    state.set_remote_data(nullptr);
    state.set_is_installed(launch_file_present(new_dir / "game", state.launch_file()));
    state.set_needs_update(true);
}

}  // namespace kestrune
