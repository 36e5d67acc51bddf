// The launcher's language from the user's locale. scripts/test-windows runs this program once per
// locale (LC_ALL for Wine), naming the language the launcher must choose in KESTRUNE_EXPECTED_LANGUAGE.
#include "foundation/language.h"
#include "platform/system_locale.h"
#include "windows_fixture.h"

namespace kestrune::test {
namespace {

TEST(Locale, TheUsersLocaleGivesTheLanguage) {
    const char* expected = std::getenv("KESTRUNE_EXPECTED_LANGUAGE");
    if (expected == nullptr) GTEST_SKIP() << "run by scripts/test-windows with a locale set";
    const std::string locale = platform::user_default_locale_name();
    EXPECT_EQ(detect_system_language(), expected)
        << "user locale " << locale << ", process locale " << platform::process_locale_name();
    EXPECT_EQ(clean_language("anything"), expected);
}

}  // namespace
}  // namespace kestrune::test
