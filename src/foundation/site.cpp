#include "foundation/site.h"

#include <mutex>

#include "build_settings.h"
#include "platform/paths.h"
#include "platform/shell_shortcut.h"

namespace kestrune {

namespace {
std::mutex site_mutex;
// A CA file named without a folder ships beside the launcher (the Windows package), so it is found
// wherever the player installed it.
Site built_in_site() {
    std::filesystem::path ca_file = path_from_utf8(build::CA_FILE);
    if (!ca_file.empty() && ca_file.is_relative()) ca_file = platform::launcher_executable().parent_path() / ca_file;
    return {build::SITE_BASE_URL, path_to_utf8(ca_file), build::RELEASE_KEYS};
}

Site current_site = built_in_site();
}  // namespace

Site site() {
    std::lock_guard lock(site_mutex);
    return current_site;
}

void set_site(const Site& value) {
    std::lock_guard lock(site_mutex);
    current_site = value;
}

}  // namespace kestrune
