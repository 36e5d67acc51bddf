/*
 * Builds the selector's entries: gathers the caps in bytes per second, slots in an unlisted saved
 * one, then labels them.
 */
#include "launcher_setting/download_limit_choices.h"

#include <algorithm>

#include "foundation/byte_units.h"

namespace kestrune {

std::vector<DownloadLimitChoice> download_limit_choices(std::uint64_t saved, std::string_view language,
                                                        const std::string& no_limit) {
    std::vector<std::uint64_t> caps;
    for (const std::uint64_t mib : offered_download_caps_mib) caps.push_back(mib << 20);
    // upper_bound needs ascending caps, as the offered ones are: 3 MiB/s lands between 2 and 5.
    if (saved > 0 && std::find(caps.begin(), caps.end(), saved) == caps.end())
        caps.insert(std::upper_bound(caps.begin(), caps.end(), saved), saved);
    std::vector<DownloadLimitChoice> choices{{no_limit, 0}};
    for (const std::uint64_t cap : caps) choices.push_back({format_bytes_per_second(cap, language), cap});
    return choices;
}

}  // namespace kestrune
