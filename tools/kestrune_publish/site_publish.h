// Publishing straight into the folder a web server serves (--into), in an order that never lets a
// player read a manifest whose files are not all in place.
#pragma once

#include <ostream>

#include "command_line.h"

namespace kestrune {

// Writes the release into a hidden folder beside its final place, moves it to
// launcher/releases/VERSION/, then renames a new launcher/version.json over the old one; with
// `options.keep` it then removes the oldest releases. A version already published with the same
// content is only made current again. Throws std::runtime_error with a readable message, the
// served manifest and every release then left as they were.
void publish_into_site(const PublishOptions& options, std::ostream& uploads);

}  // namespace kestrune
