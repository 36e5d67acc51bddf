/*
 * Checks the text catalogue: both languages hold the same keys, texts keep their exact characters,
 * placeholders are filled completely or not at all, and an unsupported language falls back to the
 * system's. The lookups go through tr_lang(), while the brace rules are tested directly on
 * fill_placeholders().
 */
#include <gtest/gtest.h>

#include "foundation/catalogue.h"
#include "foundation/language.h"
#include "support/env_guard.h"

namespace kestrune {
namespace {

TEST(Catalogue, BothLanguagesHoldTheSame74Keys) {
    const auto& fr = LANG().at("fr");
    const auto& en = LANG().at("en");
    ASSERT_EQ(fr.size(), 74u);
    ASSERT_EQ(en.size(), 74u);
    // One direction is enough: with equal sizes, every French key being in English leaves no room
    // for an extra English one.
    for (const auto& [key, text] : fr) EXPECT_TRUE(en.count(key)) << key;
}

TEST(Catalogue, TextsKeepTheirTypography) {
    // Compared byte for byte: this text has the curly apostrophe, the next one the straight one,
    // and swapping either fails.
    EXPECT_EQ(tr_lang("fr", "move_install_title"), "Déplacer l’installation");
    EXPECT_EQ(tr_lang("fr", "not_installed"), "L'application n'est pas installée.");
    EXPECT_EQ(tr_lang("en", "see"), "View");
}

struct FillCase {
    const char* language;
    const char* key;
    TrArgs args;
    const char* expected;
};

TEST(Catalogue, FillsNamedPlaceholdersOrReturnsTheTextUnfilled) {
    // Three rules are covered: a placeholder without its argument leaves the text as it is,
    // surplus arguments are ignored, and an unknown key comes back as its own text, with or
    // without arguments.
    const FillCase cases[] = {
        {"fr", "version", {}, "Version : {version}"},
        {"fr", "version", {{"version", "1.2"}}, "Version : 1.2"},
        {"en", "version", {{"other", "x"}}, "Version: {version}"},
        {"en", "up_to_date", {{"version", "2.0"}, {"unused", "y"}}, "The application is up to date: 2.0"},
        {"fr", "shortcut_error", {{"error", "Accès refusé"}}, "Impossible de créer le raccourci bureau :\n\nAccès refusé"},
        {"en", "no_such_key", {}, "no_such_key"},
        {"fr", "no_such_key", {{"a", "b"}}, "no_such_key"},
    };
    for (const auto& c : cases) EXPECT_EQ(tr_lang(c.language, c.key, c.args), c.expected) << c.key;
}

TEST(Catalogue, MalformedBracesLeaveTheWholeTextUnfilled) {
    const TrArgs args{{"a", "1"}, {"b", "2"}};
    EXPECT_EQ(fill_placeholders("{a} and {b}", args), "1 and 2");
    // `{a}` could be filled here, yet it stays too: one bad or unknown placeholder cancels the
    // whole filling. Only the doubled braces in the last case are valid, and they become single
    // ones.
    EXPECT_EQ(fill_placeholders("{a} and {", args), "{a} and {");
    EXPECT_EQ(fill_placeholders("{a} and }", args), "{a} and }");
    EXPECT_EQ(fill_placeholders("{a} and {}", args), "{a} and {}");
    EXPECT_EQ(fill_placeholders("{a} and {0}", args), "{a} and {0}");
    EXPECT_EQ(fill_placeholders("{a} and {c}", args), "{a} and {c}");
    EXPECT_EQ(fill_placeholders("{{a}} is {a}", args), "{a} is 1");
}

TEST(Catalogue, UnsupportedLanguageFollowsTheSystemLanguage) {
    test::EnvGuard env;
    // Both variables take precedence over LANG in the usual locale order, so they are removed for
    // LANG to decide.
    env.set("LC_ALL", std::nullopt);
    env.set("LC_CTYPE", std::nullopt);
    env.set("LANG", "en_US.UTF-8");
    EXPECT_EQ(tr_lang("de", "play"), "Play");
    // The second lookup in the same process must see the new value, so a system language
    // remembered from the first would fail here.
    env.set("LANG", "fr_FR.UTF-8");
    EXPECT_EQ(tr_lang("klingon", "play"), "Jouer");
}

}  // namespace
}  // namespace kestrune
