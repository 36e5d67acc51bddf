#include "update/installed_release.h"

#include "foundation/json_file.h"
#include "foundation/settings.h"
#include "update/manifest.h"
#include "update/release_entries.h"

namespace kestrune {

namespace {

bool every_entry_valid(const Json& record) {
    const Json& files = manifest_files(record);
    bool all_valid = true;
    validate_in_order(files.size(), digest_jobs(files, get_game_dir()), hashing_threads(),
                      [&](std::size_t, bool valid) { all_valid = all_valid && valid; });
    return all_valid;
}

}  // namespace

std::optional<InstalledRelease> intact_installation() noexcept {
    try {
        const auto record = read_json_object(get_local_version_file());
        if (!record) return std::nullopt;
        InstalledRelease installed{manifest_version_text(*record), manifest_launch(*record)};
        if (!launch_file_present(get_game_dir(), installed.launch)) return std::nullopt;
        // One zip entry is enough to skip hashing: the launch file's presence then decides alone.
        if (!has_zip_package(*record) && !every_entry_valid(*record)) return std::nullopt;
        return installed;
    } catch (...) {
        // A record naming a `launch` that is not text, an entry or a file that cannot be read: not whole.
        return std::nullopt;
    }
}

}  // namespace kestrune
