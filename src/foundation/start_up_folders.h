// What the launcher needs of the player's folders before it shows any window, said in the
// system's language when it is missing: a player whose folders cannot be written is told which and
// why, instead of a launcher that ends without a word.
#pragma once

#include <string>
#include <string_view>

#include "foundation/locations.h"

namespace kestrune {

// Creates CONFIG_DIR with its parents, as the window's first read of the settings does. Returns the
// text `startup_error` in `language`, naming the folder and the system's reason, when it cannot be
// created or is no folder; empty when the launcher can start.
std::string start_up_folder_problem(const Locations& where, std::string_view language);

}  // namespace kestrune
