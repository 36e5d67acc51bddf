// The launcher settings file (launcher_config.json): installation folder and launcher language.
#pragma once

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

namespace kestrune {

struct LauncherConfig {
    std::string install_dir;  // full path, UTF-8
    std::string language;     // "fr" or "en"
};

// The saved values, or the defaults when the file is missing or unusable. Never creates the
// file; creates CONFIG_DIR (and throws when that fails).
LauncherConfig load_launcher_config();

// Merges `data` into the file, keeping every other member and their order. Throws on failure.
void save_launcher_config(const nlohmann::ordered_json& data);

std::string get_launcher_language();
void set_launcher_language(std::string_view language);

// Each of these reads the settings file anew.
std::filesystem::path get_install_dir();
std::filesystem::path get_game_dir();
std::filesystem::path get_local_version_file();

}  // namespace kestrune
