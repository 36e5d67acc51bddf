/*
 * Prepares the text side of loading a news picture: a full address, the other addresses worth
 * trying, and a cache key. Completion comes first, because both the candidates and the key are
 * built from the completed address.
 */
#include "news/core/promo_address.h"

#include "foundation/text.h"

namespace kestrune {

std::string normalise_promo_address(std::string_view address, std::string_view site_base_url) {
    std::string cleaned = trim(address);
    if (cleaned.starts_with("/")) return std::string(site_base_url) + cleaned;
    if (!cleaned.empty() && !cleaned.starts_with("http://") && !cleaned.starts_with("https://")) {
        return std::string(site_base_url) + "/" + cleaned;
    }
    return cleaned;
}

std::vector<std::string> promo_candidates(const std::string& address) {
    struct Ending {
        std::string_view ending;
        std::vector<std::string_view> alternatives;
    };
    static const Ending endings[] = {
        {".png", {".jpg", ".jpeg"}},
        {".jpg", {".png"}},
        {".jpeg", {".jpg", ".png"}},
    };
    std::vector<std::string> candidates{address};
    // Only one ending can match, so the search stops there. "a.PNG" gives "a.PNG", "a.jpg",
    // "a.jpeg".
    for (const Ending& e : endings) {
        if (!ends_with_ignoring_case(address, e.ending)) continue;
        const std::string stem = address.substr(0, address.size() - e.ending.size());
        for (std::string_view alternative : e.alternatives) candidates.push_back(stem + std::string(alternative));
        break;
    }
    return candidates;
}

std::string promo_cache_key(const std::string& address, QSize target) {
    return address + "|" + std::to_string(target.width()) + "x" + std::to_string(target.height());
}

}  // namespace kestrune
