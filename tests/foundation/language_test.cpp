/*
 * Checks how the code "fr" or "en" is chosen, first from the locale variables and then from a
 * value handed in. Both tests change the process environment through an EnvGuard. The second
 * relies on what the first checks: a value that clean_language rejects falls back to the language
 * of the environment, so LC_ALL has to be set before each group of calls.
 */
#include <gtest/gtest.h>

#include "foundation/language.h"
#include "support/env_guard.h"

namespace kestrune {
namespace {

struct LocaleCase {
    std::optional<std::string> lc_all, lc_ctype, lang;
    const char* expected;
};

TEST(Language, DetectsFromTheLocaleNameInTheEnvironment) {
    const LocaleCase cases[] = {
        {std::nullopt, std::nullopt, "fr_FR.UTF-8", "fr"},
        {std::nullopt, std::nullopt, "FR_ca", "fr"},
        {std::nullopt, std::nullopt, "de_DE.UTF-8", "en"},
        {std::nullopt, std::nullopt, "en_GB", "en"},
        {std::nullopt, std::nullopt, std::nullopt, "en"},
        {std::nullopt, std::nullopt, "", "en"},
        {std::nullopt, std::nullopt, "C", "en"},
        {"fr_BE.UTF-8", std::nullopt, "en_US.UTF-8", "fr"},
        {std::nullopt, "fr_CH", "en_US.UTF-8", "fr"},
        {"", "en_US", "fr_FR", "en"},
    };
    test::EnvGuard env;
    for (const auto& c : cases) {
        // All three variables are set in each round, so nothing from the previous case or from the
        // machine running the test decides the result.
        env.set("LC_ALL", c.lc_all);
        env.set("LC_CTYPE", c.lc_ctype);
        env.set("LANG", c.lang);
        EXPECT_EQ(detect_system_language(), c.expected) << c.lang.value_or("(none)");
    }
}

TEST(Language, CleanLanguageAcceptsOnlyTheTwoCodes) {
    test::EnvGuard env;
    // German is neither code, so detection gives "en" for the rejected values below.
    env.set("LC_ALL", "de_DE");
    EXPECT_EQ(clean_language("  FR "), "fr");
    EXPECT_EQ(clean_language("En"), "en");
    EXPECT_EQ(clean_language("fra"), "en");
    EXPECT_EQ(clean_language("French"), "en");
    EXPECT_EQ(clean_language(""), "en");
    EXPECT_EQ(clean_language(nlohmann::ordered_json()), "en");
    EXPECT_EQ(clean_language(nlohmann::ordered_json(42)), "en");
    EXPECT_EQ(clean_language(nlohmann::ordered_json::array({"fr"})), "en");
    EXPECT_EQ(clean_language(nlohmann::ordered_json("FR")), "fr");
    // With a French locale a rejected value now gives "fr": the fallback is detected, not fixed.
    env.set("LC_ALL", "fr_FR");
    EXPECT_EQ(clean_language("xx"), "fr");
}

}  // namespace
}  // namespace kestrune
