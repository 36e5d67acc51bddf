// The desktop shortcut that starts the launcher itself, never the game directly.
#pragma once

#include <filesystem>

#include "update/launcher_state.h"

namespace kestrune {

// The user's desktop folder joined with the catalogue's desktop_shortcut_name, in this platform's
// form ("Kestrune.lnk" on Windows, "Kestrune.desktop" on Linux). Throws when the desktop is unknown.
std::filesystem::path desktop_shortcut_path(const LauncherState& state);

// Creates the shortcut, replacing any earlier one (never a second beside it): target the launcher's
// executable, working folder its folder, icon logo.ico (on Linux logo.png first). A missing desktop
// folder is created. Callable from any thread; throws std::runtime_error with a readable message.
void create_desktop_shortcut(const LauncherState& state);

// Removes the shortcut when there is one. Throws std::runtime_error when it cannot.
void remove_desktop_shortcut(const LauncherState& state);

}  // namespace kestrune
