// The game folder made ready before a check or a run looks into it: a folder the player's account
// cannot create is said as such, naming it, and not taken for a fault of the site.
#pragma once

#include <stdexcept>

#include "update/launcher_state.h"

namespace kestrune {

// what() is the text `game_dir_error` in the player's language, naming the folder and the reason.
class GameFolderUnavailable : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Creates the game folder (get_game_dir()) with any missing parents; nothing when it exists.
// Throws GameFolderUnavailable.
void create_game_dir(const LauncherState& state);

}  // namespace kestrune
