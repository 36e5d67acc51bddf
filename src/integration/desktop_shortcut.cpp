/*
 * Creates and removes one shortcut file, whose path is worked out from the state at each call.
 * Both operations reach the same file only while the desktop folder and the name text stay the
 * same.
 */
#include "integration/desktop_shortcut.h"

#include "foundation/locations.h"
#include "platform/desktop_folder.h"
#include "platform/paths.h"
#include "platform/shell_shortcut.h"
#include "transfer/file_errors.h"

namespace kestrune {

std::filesystem::path desktop_shortcut_path(const LauncherState& state) {
    return platform::desktop_folder() / path_from_utf8(platform::shortcut_file_name(state.tr("desktop_shortcut_name")));
}

void create_desktop_shortcut(const LauncherState& state) {
    const auto file = desktop_shortcut_path(state);
    // A fresh Linux account may have no desktop folder yet, and a Windows user may have deleted it.
    create_folders(file.parent_path());
    // An old shortcut that cannot be removed stops the work here, before anything new is saved.
    remove_desktop_shortcut(state);
    const auto executable = platform::launcher_executable();
    platform::save_shortcut(
        {file, executable, executable.parent_path(), platform::shortcut_icon(resource_dir(), executable)});
}

void remove_desktop_shortcut(const LauncherState& state) {
    const auto file = desktop_shortcut_path(state);
    std::error_code error;
    // A missing file sets no error, so removing an absent shortcut succeeds.
    std::filesystem::remove(file, error);
    if (error) throw_file_error("Cannot remove", file, error);
}

}  // namespace kestrune
