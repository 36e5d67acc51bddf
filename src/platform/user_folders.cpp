/*
 * Finds per-user folders from environment variables, where one set to nothing counts as unset, and
 * reports an unknown folder as an empty path. On Linux the data folders try the Windows variable
 * name first, then the XDG one, then a default below the home folder. The variables' values are
 * returned as they stand, with no check that the folder exists.
 */
#include "platform/user_folders.h"

#include <cstdlib>
#include <string>

#include "platform/paths.h"
#include "platform/shell_shortcut.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace kestrune::platform {

namespace {
std::filesystem::path from_variable(const char* name) {
#ifdef _WIN32
    // Wide variant, so that a user name outside the code page survives.
    std::wstring wide(name, name + std::char_traits<char>::length(name));
    const wchar_t* value = _wgetenv(wide.c_str());
    return value && *value ? std::filesystem::path(value) : std::filesystem::path();
#else
    const char* value = std::getenv(name);
    return value && *value ? path_from_utf8(value) : std::filesystem::path();
#endif
}
}  // namespace

std::filesystem::path home_folder() {
#ifdef _WIN32
    return from_variable("USERPROFILE");
#else
    return from_variable("HOME");
#endif
}

std::filesystem::path roaming_data_folder() {
    if (auto folder = from_variable("APPDATA"); !folder.empty()) return folder;
#ifdef _WIN32
    return {};
#else
    if (auto folder = from_variable("XDG_CONFIG_HOME"); !folder.empty()) return folder;
    const auto home = home_folder();
    // An empty home is passed on as it is: joined with ".config" it would become a relative path,
    // resolved against the current folder.
    return home.empty() ? home : home / ".config";
#endif
}

std::filesystem::path local_data_folder() {
    if (auto folder = from_variable("LOCALAPPDATA"); !folder.empty()) return folder;
#ifdef _WIN32
    return {};
#else
    if (auto folder = from_variable("XDG_DATA_HOME"); !folder.empty()) return folder;
    const auto home = home_folder();
    return home.empty() ? home : home / ".local" / "share";
#endif
}

std::filesystem::path executable_dir() {
    // launcher_executable throws when the path cannot be found; callers here get an empty path
    // instead.
    try {
        return launcher_executable().parent_path();
    } catch (const std::exception&) {
        return {};
    }
}

}  // namespace kestrune::platform
