#include "update/launcher_update_attempts.h"

#include <cstdint>

#include "foundation/json_file.h"
#include "foundation/locations.h"
#include "platform/atomic_file.h"
#include "update/launcher_version.h"

namespace kestrune {

namespace {
std::int64_t milliseconds_since_epoch(WallClock::time_point time) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
}
}  // namespace

std::filesystem::path launcher_update_attempts_file() { return locations().config_dir / "launcher_update.json"; }

bool launcher_update_due(const std::filesystem::path& file, std::string_view version, WallClock::time_point now,
                         WallClock::duration interval) {
    const auto record = read_json_object(file);
    if (!record) return true;
    const auto tried = record->find("version");
    const auto when = record->find("tried_at_ms");
    if (tried == record->end() || !tried->is_string() || when == record->end() || !when->is_number_integer())
        return true;
    const std::string tried_version = tried->get<std::string>();
    const bool same = parse_launcher_version(tried_version) && !launcher_version_newer(tried_version, version) &&
                      !launcher_version_newer(version, tried_version);
    if (!same) return true;
    const auto elapsed = std::chrono::milliseconds(milliseconds_since_epoch(now) - when->get<std::int64_t>());
    return elapsed < WallClock::duration::zero() || elapsed >= interval;
}

void record_launcher_update_attempt(const std::filesystem::path& file, std::string_view version,
                                    WallClock::time_point now) {
    std::filesystem::create_directories(file.parent_path());
    write_file_atomically(file, format_json({{"version", version}, {"tried_at_ms", milliseconds_since_epoch(now)}}, 2));
}

}  // namespace kestrune
