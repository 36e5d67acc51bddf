// The current user's own desktop folder (not the public one), where the launcher's shortcut goes.
#pragma once

#include <filesystem>

namespace kestrune::platform {

// Windows: the shell's Desktop known folder. Linux: the XDG desktop folder (user-dirs.dirs, else
// ~/Desktop). The folder may not exist yet. Throws std::runtime_error when it cannot be determined.
std::filesystem::path desktop_folder();

}  // namespace kestrune::platform
