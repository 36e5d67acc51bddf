#include "foundation/site.h"

#include <mutex>

#include "build_settings.h"

namespace kestrune {

namespace {
std::mutex site_mutex;
Site current_site{build::SITE_BASE_URL, build::CA_FILE};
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
