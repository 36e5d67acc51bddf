// The launcher settings file (launcher_config.json): installation folder, launcher language and the
// download speed cap.
#pragma once

#include <cstdint>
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

// The download speed cap in bytes per second, 0 for none: the member `download_limit` when it holds a
// positive whole number, also one written by hand; anything else (missing, 0, negative, a fraction,
// text) reads as no cap. Reads the file anew and never creates anything.
std::uint64_t get_download_limit();
// Saves the cap (0: none), every other member kept.
void set_download_limit(std::uint64_t bytes_per_second);

// Each of these reads the settings file anew.
std::filesystem::path get_install_dir();
std::filesystem::path get_game_dir();
std::filesystem::path get_local_version_file();

}  // namespace kestrune
