// The last launcher update tried, kept beside the settings (launcher_update.json), so that a version
// whose update failed, or that the installer did not bring, is not tried again at every start.
#pragma once

#include <chrono>
#include <filesystem>
#include <string_view>

namespace kestrune {

using WallClock = std::chrono::system_clock;

// The settings folder's launcher_update.json.
std::filesystem::path launcher_update_attempts_file();

// Whether `version` may be tried at `now`: not when `file` records the same version (number by
// number) tried less than `interval` before. A missing or unreadable record, another version, or a
// record dated after `now` (the clock was set back) let it be tried.
bool launcher_update_due(const std::filesystem::path& file, std::string_view version, WallClock::time_point now,
                         WallClock::duration interval);

// Records that `version` is tried at `now`, replacing the file whole. Throws std::runtime_error
// when it cannot be written.
void record_launcher_update_attempt(const std::filesystem::path& file, std::string_view version,
                                    WallClock::time_point now);

}  // namespace kestrune
