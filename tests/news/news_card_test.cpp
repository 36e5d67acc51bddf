// Which value of a news card the panel shows, in both languages.
#include <gtest/gtest.h>

#include "news/core/news_card.h"
#include "foundation/json_parse.h"
#include "news/core/news_feed.h"
#include "support/small_stack.h"

namespace kestrune {
namespace {

using Json = nlohmann::ordered_json;
// Passed as the fallback link: a row that expects it is one where neither url nor lien holds
// usable text.
constexpr const char* kSite = "https://site.test";

// Nesting is the risk here, since parsing, copying and dumping a value may each recurse once per
// level. The test takes a card at the exact limit through all of them, then checks that one level
// more is refused.
TEST(NewsCard, TheDeepestAllowedNewsListIsPresentedOnA1MiBStack) {
    // list -> card -> value: every value of the card nests to the limit.
    const int levels = max_json_depth - 2;
    // With levels at 3 this would be [[["x"]]], written without spaces so that it can be compared
    // directly with a compact dump.
    const std::string deep = std::string(levels, '[') + "\"x\"" + std::string(levels, ']');
    const std::string text = R"([{"title": )" + deep + R"(, "text": )" + deep + R"(, "image": )" + deep + "}]";
    // The parsed list and its copy are locals of the lambda, so their destruction also happens
    // before it returns, within the same small stack.
    test::on_small_stack([&] {
        const Json cards = parse_json(text);
        const Json copy = cards;
        const Json& card = copy[0];
        const NewsCardView view = present_news_card(card, "en", kSite);
        EXPECT_EQ(view.title, "Welcome to Kestrune");  // not text: passed over
        // Unlike the title, the image value is not required to be text, so the whole nest comes
        // back.
        EXPECT_EQ(pick_image_address(card, "en").dump(), deep);
        EXPECT_EQ(card_as_text(card), copy[0].dump());
    });
    // One more enclosing list makes the depth max_json_depth + 1, which proves that the text above
    // sat exactly at the limit.
    EXPECT_THROW(parse_json("[" + text + "]"), JsonParseError);
}

TEST(NewsCard, UsableValues) {
    // Null, false, zero in either number form and anything empty count as missing, which lets a
    // later key take over.
    for (const char* text : {R"(null)", R"(false)", R"(0)", R"(0.0)", R"("")", R"([])", R"({})"}) {
        EXPECT_FALSE(is_usable(Json::parse(text))) << text;
    }
    // Only emptiness counts, not content: a blank string, the text "0", a list holding 0 and an
    // object whose sole value is null are all usable.
    for (const char* text : {R"(true)", R"(1)", R"(-2.5)", R"(" ")", R"([0])", R"({"a": null})", R"("0")"}) {
        EXPECT_TRUE(is_usable(Json::parse(text))) << text;
    }
}

TEST(NewsCard, PicksTheFirstUsableKeyInOrder) {
    struct Case {
        const char* name;
        const char* language;
        const char* card;
        // The braces in each row fill title, text, button text and link, in that order.
        NewsCardView expected;
    } cases[] = {
        {"empty title falls through to titre", "fr", R"({"title": "", "titre": "Patch 2"})",
         {"Patch 2", "", "Voir", kSite}},
        {"no title key: the default title in English", "en", R"({"text": "Body"})",
         {"Welcome to Kestrune", "Body", "View", kSite}},
        {"the language's own key before titre", "en", R"({"title_fr": "FR", "title_en": "EN", "titre": "T"})",
         {"EN", "", "View", kSite}},
        {"message as the last title key", "fr", R"({"message": "Hello", "texte": "corps"})",
         {"Hello", "corps", "Voir", kSite}},
        {"text_xx before texte_xx before texte", "fr", R"({"texte": "c", "texte_fr": "b", "text_fr": "a"})",
         {"Bienvenue sur Kestrune", "a", "Voir", kSite}},
        {"button_text_fr only, in English", "en", R"({"button_text_fr": "Lire"})",
         {"Welcome to Kestrune", "", "View", kSite}},
        {"lien when url is missing", "fr", R"({"lien": "https://site.test/n/1", "button_text": "Go"})",
         {"Bienvenue sur Kestrune", "", "Go", "https://site.test/n/1"}},
        {"url before lien, kept unchanged", "fr", R"({"url": " /relative ", "lien": "https://x"})",
         {"Bienvenue sur Kestrune", "", "Voir", " /relative "}},
        {"values that are not text are passed over", "fr",
         R"({"title": 12, "titre": "T", "text": ["a"], "texte": "t", "url": {"a": 1}, "lien": "https://l"})",
         {"T", "t", "Voir", "https://l"}},
        {"an element that is not an object", "en", R"("just text")", {"Welcome to Kestrune", "", "View", kSite}},
        {"null element", "fr", R"(null)", {"Bienvenue sur Kestrune", "", "Voir", kSite}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Json::parse accepts a bare string or null at the top level, which the last two rows need
        // to present an element that is not an object.
        const NewsCardView view = present_news_card(Json::parse(c.card), c.language, kSite);
        EXPECT_EQ(view.title, c.expected.title);
        EXPECT_EQ(view.text, c.expected.text);
        EXPECT_EQ(view.button_text, c.expected.button_text);
        EXPECT_EQ(view.link, c.expected.link);
    }
}

// The plain image key comes first, then the one for the current language, then the other
// language's, so a card with only a French picture still shows it in English.
TEST(NewsCard, ImageAddressOrder) {
    struct Case {
        const char* language;
        const char* card;
        // Held as Json rather than a string because the result can be the number 5, or null when
        // the card has no picture key or is not an object.
        Json expected;
    } cases[] = {
        {"en", R"({"image_fr": "fr.png", "image_en": "en.png"})", "en.png"},
        {"fr", R"({"image_fr": "fr.png", "image_en": "en.png"})", "fr.png"},
        {"en", R"({"image_fr": "fr.png"})", "fr.png"},
        {"fr", R"({"image_en": "en.png"})", "en.png"},
        {"fr", R"({"image": "", "image_en": "en.png"})", "en.png"},
        {"fr", R"({"image": "main.png", "image_fr": "fr.png"})", "main.png"},
        {"fr", R"({"image": 5})", 5},  // not text: given as is, the load refuses it
        {"fr", R"({"title": "no picture"})", nullptr},
        {"fr", R"([1, 2])", nullptr},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pick_image_address(Json::parse(c.card), c.language), c.expected) << c.card << " in " << c.language;
    }
}

TEST(NewsCard, DefaultCardInBothLanguages) {
    const Json fr = default_news_card("fr");
    EXPECT_EQ(fr["title"], "Bienvenue sur Kestrune");
    EXPECT_EQ(fr["text"], "Découvrez les nouveautés, événements et fonctionnalités du jeu.");
    EXPECT_EQ(fr["button_text"], "Voir");
    EXPECT_EQ(fr["image"], "");
    const Json en = default_news_card("en");
    EXPECT_EQ(en["title"], "Welcome to Kestrune");
    EXPECT_EQ(en["text"], "Discover the latest news, events and game features.");
    EXPECT_EQ(en["button_text"], "View");
    // Compared relative to the French address, so the test holds whatever that address is;
    // get<std::string>() is needed because a Json value cannot be concatenated with a suffix.
    EXPECT_EQ(en["url"].get<std::string>(), fr["url"].get<std::string>() + "/en");
}

}  // namespace
}  // namespace kestrune
