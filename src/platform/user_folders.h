// Per-user folders: where the launcher keeps its settings and installs the game by default.
#pragma once

#include <filesystem>

namespace kestrune::platform {

// APPDATA; on Linux, APPDATA when set, else XDG_CONFIG_HOME, else ~/.config. Empty when unknown.
std::filesystem::path roaming_data_folder();
// LOCALAPPDATA; on Linux, LOCALAPPDATA when set, else XDG_DATA_HOME, else ~/.local/share.
std::filesystem::path local_data_folder();
// The user's home folder, empty when unknown.
std::filesystem::path home_folder();
// Folder of the running executable, empty when unknown.
std::filesystem::path executable_dir();

}  // namespace kestrune::platform
