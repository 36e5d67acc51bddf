// The shortcut file that starts the launcher from the desktop: a shell link (.lnk) on Windows, a
// freedesktop entry (.desktop) on Linux.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace kestrune::platform {

struct Shortcut {
    std::filesystem::path file;         // where the shortcut is saved
    std::filesystem::path target;       // the program it starts
    std::filesystem::path working_dir;  // the folder that program starts in
    std::filesystem::path icon;         // icon file; empty: the platform's default
};

// The shortcut's file name on this platform for a shell link name: "Kestrune.lnk" on Windows,
// "Kestrune.desktop" on Linux.
std::string shortcut_file_name(std::string_view link_name);

// Full path of the running launcher's executable. Throws std::runtime_error when unknown.
std::filesystem::path launcher_executable();

// The icon for the launcher's shortcut from the resource directory `resources`. Windows: logo.ico,
// else the executable. Linux: logo.png, else logo.ico, else none (an executable is no icon there).
std::filesystem::path shortcut_icon(const std::filesystem::path& resources, const std::filesystem::path& executable);

// Saves `shortcut`, replacing a file of that name. Throws std::runtime_error with the system's
// text. Windows: COM is initialised (single-threaded apartment) on the calling thread for the call
// and uninitialised before it returns or throws; the link is an IShellLinkW saved via IPersistFile.
// Linux: a desktop entry (Type=Application, Name from the file name, Exec, Path, Icon) with the
// execute bits set, written through a temporary file.
void save_shortcut(const Shortcut& shortcut);

}  // namespace kestrune::platform
