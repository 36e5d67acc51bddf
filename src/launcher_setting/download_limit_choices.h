// The entries of the settings page's download speed selector: no cap, a few caps in the player's
// units, and a cap written into the settings file by hand shown as it is among them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kestrune {

struct DownloadLimitChoice {
    std::string label;
    std::uint64_t bytes_per_second = 0;  // 0: no cap
};

// The caps offered, in MiB/s (powers of 1,024, as the progress line counts).
inline constexpr std::uint64_t offered_download_caps_mib[] = {1, 2, 5, 10, 20, 50};

// `no_limit` first, then the offered caps from the lowest; `saved`, when it is a cap none of them
// is, takes its place among them by size. Labels as format_bytes_per_second gives them in `language`.
std::vector<DownloadLimitChoice> download_limit_choices(std::uint64_t saved, std::string_view language,
                                                        const std::string& no_limit);

}  // namespace kestrune
