// Fixed folders of the launcher, computed once at start-up, and the resource directory.
#pragma once

#include <filesystem>
#include <string>

namespace kestrune {

inline constexpr const char* APP_NAME = "Kestrune";

struct Locations {
    std::filesystem::path config_dir;           // CONFIG_DIR: settings file and game profile
    std::filesystem::path config_file;          // CONFIG_FILE
    std::filesystem::path default_install_dir;  // DEFAULT_INSTALL_DIR
    // The launcher's own folder under the per-user local folder, apart from the game's: a newer
    // launcher's installer is fetched there, never into a temporary or downloads folder.
    std::filesystem::path launcher_update_dir;
};

// Derives the locations from the environment (APPDATA / LOCALAPPDATA, or their Linux
// counterparts). Throws std::runtime_error with a readable message when a folder is unknown.
Locations locations_from_environment();

// Sets the process's locations; the launcher does it once at start-up, tests per case.
void set_locations(const Locations& locations);
const Locations& locations();

// Locations rooted in the given roaming and local data folders.
Locations locations_under(const std::filesystem::path& roaming, const std::filesystem::path& local);

// The launcher's own data files (icon, logo, background, mascots). The folder is not checked.
std::filesystem::path resource_path(const std::string& name);
std::filesystem::path resource_dir();

}  // namespace kestrune
