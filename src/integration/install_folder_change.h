// Changing the installation folder: moving an existing installation along, and recording the new
// folder. The dialogs around it belong to the window; compare folders with platform::same_path.
#pragma once

#include <filesystem>

#include "platform/user_folders.h"
#include "update/launcher_state.h"

namespace kestrune {

// Moves the installation at `old_dir` so that its content becomes `new_dir`. Refused before
// anything is removed when a run is in progress, when either folder is, holds or lies in the
// launcher's program folder `program_dir`, when either folder lies inside the other, when
// `new_dir` is or holds the launcher's settings folder or the profile folder, when `old_dir` holds
// them (they would leave with it), or when `old_dir` is not a folder. A leftover at `new_dir` is
// replaced. On one file system the folder is renamed; across file systems it is copied and the old
// one removed: a copy that fails removes what it copied and leaves the old folder whole; once the
// copy is complete the move is done, and what of the old folder resists removal stays behind,
// unused. Throws std::runtime_error with the reason, to be shown under the move-failure text.
void move_installation(const LauncherState& state, const std::filesystem::path& old_dir,
                       const std::filesystem::path& new_dir,
                       const std::filesystem::path& program_dir = platform::executable_dir());

// Saves `new_dir` (as given) and the current language in the settings file, forgets the manifest in
// use, sets is_installed to whether the launch file exists in the new game folder and needs_update
// to true. A failure to save throws and leaves the state as it was.
void record_install_dir(LauncherState& state, const std::filesystem::path& new_dir);

}  // namespace kestrune
