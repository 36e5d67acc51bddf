/*
 * Derives the launcher's folders from two per-user base folders, keeps one process-wide copy, and
 * finds the resource folder separately from the executable's place. locations() returns empty
 * paths until set_locations has run, and deriving the paths neither stores them nor creates
 * anything on disk.
 */
#include "foundation/locations.h"

#include <cstdlib>
#include <stdexcept>

#include "platform/paths.h"
#include "platform/user_folders.h"

namespace kestrune {

namespace {
// Set once before any reader starts (start-up, or a test's set-up), then only read.
Locations current_locations;
}  // namespace

Locations locations_under(const std::filesystem::path& roaming, const std::filesystem::path& local) {
    Locations result;
    result.config_dir = roaming / APP_NAME;
    result.config_file = result.config_dir / "launcher_config.json";
    result.default_install_dir = local / APP_NAME;
    result.launcher_update_dir = local / "Kestrune Launcher" / "update";
    return result;
}

Locations locations_from_environment() {
    const auto roaming = platform::roaming_data_folder();
    const auto local = platform::local_data_folder();
    // One unknown folder is enough to stop: an empty base joined with APP_NAME would give the
    // relative path "Kestrune", which depends on the current directory.
    if (roaming.empty() || local.empty())
        throw std::runtime_error(
            "Kestrune Launcher cannot start: the user's application data folders are unknown "
            "(APPDATA and LOCALAPPDATA must be set).");
    return locations_under(roaming, local);
}

void set_locations(const Locations& value) { current_locations = value; }

const Locations& locations() { return current_locations; }

std::filesystem::path resource_dir() {
    // Worked out on the first call and kept, so a later change of current directory has no effect.
    static const std::filesystem::path dir = [] {
        const auto exe_dir = platform::executable_dir();
        if (!exe_dir.empty()) {
            // The folder beside the executable wins. For /opt/k/bin the second candidate
            // normalises to /opt/k/share/kestrune-launcher/resources.
            for (const auto& candidate : {exe_dir / "resources", exe_dir / ".." / "share" / "kestrune-launcher" / "resources"}) {
                std::error_code error;
                if (std::filesystem::is_directory(candidate, error)) return candidate.lexically_normal();
            }
        }
        std::error_code error;
        return std::filesystem::current_path(error);
    }();
    return dir;
}

std::filesystem::path resource_path(const std::string& name) { return resource_dir() / path_from_utf8(name); }

}  // namespace kestrune
