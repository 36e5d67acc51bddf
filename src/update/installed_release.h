// The game as the last successful run left it, judged by the local version record alone: what the
// launcher can still start when the site tells it nothing.
#pragma once

#include <optional>
#include <string>

namespace kestrune {

struct InstalledRelease {
    std::string version;  // the text form of the record's `version`
    std::string launch;   // the record's executable, inside the game folder
};

// The installation the record describes, when it is whole: the record is there, its executable
// exists inside the game folder, and for a file-by-file release every entry it lists matches its
// digest. nullopt otherwise (nothing installed, a damaged game, an unreadable record). Hashes the
// game's files; never throws.
std::optional<InstalledRelease> intact_installation() noexcept;

}  // namespace kestrune
