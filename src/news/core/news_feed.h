// The news interface of the web site: one GET per fetch, giving the list of news cards, or the
// default news card built from the catalogue when the interface fails or has nothing usable.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace kestrune {

// The site's origin followed by "/api/get_message_launcher.php".
std::string news_url();

// title, text, button_text and url from the catalogue in `language`, and an empty image.
nlohmann::ordered_json default_news_card(std::string_view language);

// GET news_url()?lang=LANGUAGE; the body must be a JSON array with at least one element, which
// is given whole and in its order. Throws (HttpError or std::runtime_error) otherwise.
nlohmann::ordered_json fetch_news_cards(std::string_view language, std::chrono::milliseconds timeout);

// fetch_news_cards, or a list holding only the default news card on any failure. The failure
// is not reported anywhere.
nlohmann::ordered_json load_news(std::string_view language, std::chrono::milliseconds timeout = std::chrono::seconds(8));

}  // namespace kestrune
