// The game's profile file (profile.json), through which the launcher hands its language to the game.
#pragma once

#include <filesystem>
#include <string_view>

namespace kestrune {

// APPDATA (on Linux its counterparts, see platform/user_folders.h), else the home folder, joined
// with "Kestrune"; looked up anew at each call. Throws std::runtime_error when neither is known.
std::filesystem::path game_profile_folder();
std::filesystem::path game_profile_file();

// Writes `language` (normalised) into the profile, keeping every other member and their order;
// an existing display_mode is rewritten to its code or removed, none is ever added. A profile that
// is unreadable, not JSON or not an object is replaced. Never throws: a failure costs one line on
// standard output, "Erreur sync langue launcher -> jeu: <message>".
void sync_launcher_language_to_game_profile(std::string_view language);

}  // namespace kestrune
