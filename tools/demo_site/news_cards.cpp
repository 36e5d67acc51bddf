/*
 * Picks one language's list out of the card file, puts the site's origin into its strings by a
 * recursive walk, and returns the result as indented JSON text.
 */
#include "news_cards.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace kestrune::demo {

namespace {

void replace_all(std::string& text, const std::string& from, const std::string& to) {
    // The search resumes after the inserted text, so a replacement that itself contains `from`
    // cannot loop for ever.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// Cards name the site's own pages and pictures as "{site}/...", since the port is chosen at run time.
void fill_in_site(nlohmann::ordered_json& value, const std::string& site_origin) {
    if (value.is_string()) {
        auto text = value.get<std::string>();
        replace_all(text, "{site}", site_origin);
        value = text;
    } else if (value.is_structured()) {
        // Iterating over an object visits its values only, so keys keep their text.
        for (auto& element : value) fill_in_site(element, site_origin);
    }
}

}  // namespace

std::string news_cards_json(const std::filesystem::path& file, const std::string& lang,
                            const std::string& site_origin) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read the news cards " + file.string());
    // With exceptions off, malformed JSON gives a discarded value, which is not an object and so
    // ends in the error below.
    const auto all = nlohmann::ordered_json::parse(in, nullptr, /*allow_exceptions=*/false);
    const std::string chosen = lang == "en" ? "en" : "fr";
    if (!all.is_object() || !all.contains(chosen) || !all[chosen].is_array())
        throw std::runtime_error(file.string() + " holds no card list for \"" + chosen + "\"");
    auto cards = all[chosen];
    fill_in_site(cards, site_origin);
    return cards.dump(2, ' ', /*ensure_ascii=*/false);
}

}  // namespace kestrune::demo
