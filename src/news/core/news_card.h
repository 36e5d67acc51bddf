// What the news panel shows of one news card: each part taken from the first usable key of a
// fixed order, with the language's own keys tried at their place.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "update/manifest.h"

namespace kestrune {

// A card key is usable exactly when its value is truthy: not null, false, 0, "", [] or {}.
inline bool is_usable(const nlohmann::ordered_json& value) { return is_truthy(value); }

struct NewsCardView {
    std::string title;        // news_default_title when no title key is usable
    std::string text;         // empty when no text key is usable
    std::string button_text;  // see when no button key is usable
    std::string link;         // url, lien, else `site_base_url`
};

// Texts and link of `card` in `language`. Only text values are shown: a usable value of another
// type (a number, a list, an object) is passed over like an absent key. An element that is not
// an object gives the defaults.
NewsCardView present_news_card(const nlohmann::ordered_json& card, std::string_view language,
                               std::string_view site_base_url);

// The card's picture address: image, the language's image_fr or image_en, image_fr, image_en.
// The value is given as found, of whatever type (the picture load refuses what is not text);
// null when no key is usable.
nlohmann::ordered_json pick_image_address(const nlohmann::ordered_json& card, std::string_view language);

// The card as one line of JSON text, for the diagnostic line.
std::string card_as_text(const nlohmann::ordered_json& card);
// A picture address as the diagnostic lines show it: text as it is, nothing for null, else its JSON.
std::string address_as_text(const nlohmann::ordered_json& address);

}  // namespace kestrune
