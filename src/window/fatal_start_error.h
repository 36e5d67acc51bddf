// The fatal start-up error, shown before any window: on Windows a launcher that ends without a
// message looks to the player as if nothing happened.
#pragma once

#include <string>

namespace kestrune {

// Shows `message` in an error box titled `title` (a QApplication must exist), writes it to standard
// error as well, and returns the exit status 1 once the player has closed the box.
int show_fatal_start_error(const std::string& title, const std::string& message);

}  // namespace kestrune
