/*
 * Fetches the list of news cards from the web site and supplies a built-in card when that fails.
 * The strict fetch throws on a failed request, unreadable JSON or an empty list; the tolerant load
 * catches this, so its callers receive at least one card.
 */
#include "news/core/news_feed.h"

#include <stdexcept>

#include "foundation/catalogue.h"
#include "foundation/json_parse.h"
#include "foundation/language.h"
#include "foundation/site.h"
#include "transfer/http_client.h"

namespace kestrune {

std::string news_url() { return site().base_url + "/api/get_message_launcher.php"; }

nlohmann::ordered_json default_news_card(std::string_view language) {
    const std::string lang = clean_language(language);
    // Uses the keys that the card display reads first, so this card passes through the same path
    // as a downloaded one. The empty image counts as no picture.
    nlohmann::ordered_json card = nlohmann::ordered_json::object();
    card["title"] = tr_lang(lang, "news_default_title");
    card["text"] = tr_lang(lang, "news_default_body");
    card["button_text"] = tr_lang(lang, "see");
    card["url"] = tr_lang(lang, "website_url");
    card["image"] = "";
    return card;
}

nlohmann::ordered_json fetch_news_cards(std::string_view language, std::chrono::milliseconds timeout) {
    const HttpResponse response =
        http_get(news_url(), {{"lang", clean_language(language)}}, HttpOptions{timeout, timeout});
    auto cards = parse_json(body_as_utf8(response));
    // Only the outer list is checked here; its elements may still be of any JSON type.
    if (!cards.is_array() || cards.empty()) throw std::runtime_error("The news list is empty or not a list.");
    return cards;
}

nlohmann::ordered_json load_news(std::string_view language, std::chrono::milliseconds timeout) {
    try {
        return fetch_news_cards(language, timeout);
    } catch (const std::exception&) {
        // Any failure shows the default card; the next refresh tries again.
        return nlohmann::ordered_json::array({default_news_card(language)});
    }
}

}  // namespace kestrune
