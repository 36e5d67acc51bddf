/*
 * Turns a news card, a JSON object with loosely defined keys, into the values shown on screen.
 * Each part has an ordered key list with language keys built from the cleaned language code, and
 * one shared search picks the first usable entry. Other helpers turn cards and picture addresses
 * into text for the diagnostics.
 */
#include "news/core/news_card.h"

#include <initializer_list>

#include "foundation/catalogue.h"
#include "foundation/language.h"

namespace kestrune {

namespace {
using Json = nlohmann::ordered_json;

// The result points into `card`, so it is good only while the card lives unchanged. With text_only
// a usable number is passed over: {"title": 5, "titre": "Bonjour"} gives "Bonjour".
const Json* first_usable(const Json& card, std::initializer_list<std::string> keys, bool text_only) {
    if (!card.is_object()) return nullptr;
    for (const std::string& key : keys) {
        const auto found = card.find(key);
        if (found == card.end() || !is_usable(*found)) continue;
        if (text_only && !found->is_string()) continue;
        return &*found;
    }
    return nullptr;
}

std::string first_text(const Json& card, std::initializer_list<std::string> keys, std::string fallback) {
    const Json* value = first_usable(card, keys, true);
    return value ? value->get<std::string>() : std::move(fallback);
}
}  // namespace

NewsCardView present_news_card(const Json& card, std::string_view language, std::string_view site_base_url) {
    const std::string lang = clean_language(language);
    NewsCardView view;
    view.title = first_text(card, {"title", "title_" + lang, "titre", "message"}, tr_lang(lang, "news_default_title"));
    view.text = first_text(card, {"text", "text_" + lang, "texte_" + lang, "texte"}, "");
    view.button_text = first_text(card, {"button_text", "button_text_" + lang}, tr_lang(lang, "see"));
    view.link = first_text(card, {"url", "lien"}, std::string(site_base_url));
    return view;
}

Json pick_image_address(const Json& card, std::string_view language) {
    const std::string lang = clean_language(language);
    const Json* value = first_usable(card, {"image", "image_" + lang, "image_fr", "image_en"}, false);
    return value ? *value : Json();
}

// An indent of -1 keeps the JSON on one line, and the replace handler substitutes invalid UTF-8,
// where the default handler would throw.
std::string card_as_text(const Json& card) { return card.dump(-1, ' ', false, Json::error_handler_t::replace); }

std::string address_as_text(const Json& address) {
    return address.is_string() ? address.get<std::string>() : address.is_null() ? "" : card_as_text(address);
}

}  // namespace kestrune
