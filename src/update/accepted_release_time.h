// The newest signed release time that this launcher has accepted, kept beside the settings (it
// outlives restarts, folder changes and uninstalling the game, and the site never writes it), so
// that an old manifest that was genuinely signed cannot take the player back to its release.
#pragma once

#include <cstdint>
#include <filesystem>

namespace kestrune {

// Where it lies: the settings folder's accepted_release.json.
std::filesystem::path accepted_release_time_file();

// The newest time accepted so far (seconds since 1970), 0 when none was.
std::int64_t accepted_release_time();

// Raises the kept time to `time` unless it is older; throws std::runtime_error when the file cannot
// be written (the release is then refused rather than accepted without its mark).
void accept_release_time(std::int64_t time);

}  // namespace kestrune
