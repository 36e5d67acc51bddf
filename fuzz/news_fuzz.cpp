// News cards and picture addresses from arbitrary bytes: the card's texts and link, its picture
// address, and the address completed with the site's origin and its alternative endings.
#include <nlohmann/json.hpp>

#include "foundation/json_parse.h"
#include "fuzz_support.h"
#include "news/core/news_card.h"
#include "news/core/promo_address.h"

using Json = nlohmann::ordered_json;

namespace {

constexpr std::string_view SITE = "https://kestrune.example";

bool starts_with_web_scheme(std::string_view address) {
    return address.starts_with("http://") || address.starts_with("https://");
}

void check_address(std::string_view address) {
    const std::string normal = kestrune::normalise_promo_address(address, SITE);
    // Whatever comes in, a non-empty result is a web address: no other scheme gets through.
    FUZZ_CHECK(normal.empty() || starts_with_web_scheme(normal));
    const auto candidates = kestrune::promo_candidates(normal);
    FUZZ_CHECK(!candidates.empty() && candidates.front() == normal && candidates.size() <= 3);
    for (const auto& candidate : candidates) FUZZ_CHECK(candidate.size() + 1 >= normal.size());
    kestrune::promo_cache_key(normal, QSize(560, 315));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view language = (data[0] & 1) ? "en" : "fr";
    const auto text = kestrune::fuzz::as_text(data + 1, size - 1);
    check_address(text);

    Json cards;
    try {
        cards = kestrune::parse_json(text);
    } catch (const kestrune::JsonParseError&) {
        return 0;
    }
    for (const Json& card : cards.is_array() ? cards : Json::array({cards})) {
        const auto view = kestrune::present_news_card(card, language, SITE);
        FUZZ_CHECK(!view.title.empty() && !view.button_text.empty() && !view.link.empty());
        kestrune::card_as_text(card);
        const Json image = kestrune::pick_image_address(card, language);
        FUZZ_CHECK(image.is_null() || kestrune::is_usable(image));
        if (image.is_string()) check_address(image.get<std::string>());
    }
    return 0;
}
