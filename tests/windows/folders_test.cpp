// The user's folders and the path rules as Windows has them: drive letters, backslashes, letter
// case that does not count, and names outside the ANSI code page in every file the launcher writes.
#include <nlohmann/json.hpp>

#include "platform/paths.h"
#include "foundation/settings.h"
#include "integration/game_profile.h"
#include "platform/path_rules.h"
#include "update/manifest.h"
#include "windows_fixture.h"

namespace kestrune::test {
namespace {

// Saved settings go under APPDATA and the default installation under LOCALAPPDATA. If either is
// missing, locations_from_environment must throw rather than fall back to another folder.
TEST(UserFolders, ComeFromAppDataAndLocalAppDataOrStopTheStart) {
    // The two folders differ in drive and in script, so swapping them or passing them through the
    // ANSI code page would fail the comparisons below.
    const std::filesystem::path roaming = L"C:\\users\\\u65e5\u672c\\AppData\\Roaming";
    const std::filesystem::path local = L"D:\\\u00e9t\u00e9\\Local";
    const struct Case {
        // nullopt removes the variable. ScopedVariable hands it on as an empty string, which is
        // how _wputenv_s deletes a variable.
        std::optional<std::wstring> appdata, localappdata;
        bool known;
    } cases[] = {
        {roaming.wstring(), local.wstring(), true},
        {std::nullopt, local.wstring(), false},
        {roaming.wstring(), std::nullopt, false},
        {L"", local.wstring(), false},
    };
    for (const Case& c : cases) {
        // Scoped to one pass of the loop, so the real values are back before the next case, also
        // after the continue below.
        ScopedVariable appdata(L"APPDATA", c.appdata);
        ScopedVariable localappdata(L"LOCALAPPDATA", c.localappdata);
        SCOPED_TRACE(c.appdata ? path_to_utf8(*c.appdata) : "APPDATA unset");
        if (!c.known) {
            EXPECT_THROW(locations_from_environment(), std::runtime_error);
            continue;
        }
        const Locations found = locations_from_environment();
        EXPECT_EQ(found.config_file, roaming / L"Kestrune" / L"launcher_config.json");
        EXPECT_EQ(found.default_install_dir, local / L"Kestrune");
        // Nothing here calls set_locations, so this path has to come from the APPDATA of this
        // case.
        EXPECT_EQ(game_profile_file(), roaming / L"Kestrune" / L"profile.json");
    }
}

// The settings file and the game profile written and read back under a non-ASCII user folder.
TEST(UserFolders, SettingsAndProfileLiveUnderNonAsciiFolders) {
    const TempDir temp;
    const auto roaming = temp.path() / non_ascii_name / L"Roaming";
    ScopedVariable appdata(L"APPDATA", roaming.wstring());
    // Both sources name the same folder: set_locations serves the launcher's settings, while the
    // profile's path follows APPDATA, as the test above shows.
    set_locations(locations_under(roaming, temp.path() / non_ascii_name / L"Local"));
    const auto install_dir = temp.path() / L"\u65e5\u672c\u306e\u30b2\u30fc\u30e0";
    save_launcher_config({{"install_dir", path_to_utf8(install_dir)}, {"language", "fr"}});
    EXPECT_TRUE(std::filesystem::is_regular_file(roaming / L"Kestrune" / L"launcher_config.json"));
    EXPECT_EQ(get_install_dir(), install_dir);
    EXPECT_EQ(get_launcher_language(), "fr");

    // Differs from the "fr" saved above, so finding "en" in the profile proves that the argument
    // was written and not the stored setting.
    sync_launcher_language_to_game_profile("en");
    const auto profile = nlohmann::json::parse(read_file(roaming / L"Kestrune" / L"profile.json"));
    EXPECT_EQ(profile["language"], "en") << profile.dump();
}

TEST(PathRules, ManifestPathsStayInsideTheGameFolder) {
    const std::filesystem::path game = L"C:\\Games\\Kestrune\\game";
    const struct Case {
        const char* relative;
        bool contained;
    } cases[] = {
        {"Kestrune.exe", true},
        {"data\\level1.pak", true},
        {"data/sub\\..\\level1.pak", true},
        {"..\\Kestrune.exe", false},
        {"data\\..\\..\\x", false},
        {"C:\\Windows\\system32\\x.dll", false},
        {"C:x.dll", false},
        {"D:/x", false},
        {"\\x", false},
        {"/x", false},
        {"\\\\server\\share\\x", false},
    };
    for (const Case& c : cases) EXPECT_EQ(path_is_contained(game, c.relative), c.contained) << c.relative;
    EXPECT_EQ(join_relative(game, "data\\level1.pak"), L"C:\\Games\\Kestrune\\game\\data\\level1.pak");
    // Compared as a string because path equality on Windows treats both separators alike and would
    // not show that the slashes became backslashes.
    EXPECT_EQ(join_relative(game, "data/sub/level1.pak").wstring(),
              L"C:\\Games\\Kestrune\\game\\data\\sub\\level1.pak");
}

// Windows compares folder names without regard to letter case, and either separator names the
// same folder.
TEST(PathRules, FoldersCompareIgnoringCase) {
    const struct Case {
        const wchar_t* a;
        const wchar_t* b;
        bool same;
        // A folder lies within itself, and the relation runs one way: C:\Games is not within
        // C:\Games\Kestrune. Whole components count, so Kestrune2 is not within Kestrune although
        // the text begins the same.
        bool a_within_b;
    } cases[] = {
        {L"C:\\Games\\Kestrune", L"c:/games/KESTRUNE/", true, true},
        {L"C:\\Games\\.\\x\\..\\Kestrune", L"C:\\Games\\Kestrune", true, true},
        {L"C:\\Games\\\u00c9T\u00c9", L"C:\\Games\\\u00e9t\u00e9", true, true},
        {L"C:\\Games\\Kestrune\\game", L"C:\\GAMES\\kestrune", false, true},
        {L"C:\\Games\\Kestrune2", L"C:\\Games\\Kestrune", false, false},
        {L"D:\\Games\\Kestrune", L"C:\\Games\\Kestrune", false, false},
        {L"C:\\Games", L"C:\\Games\\Kestrune", false, false},
    };
    for (const Case& c : cases) {
        const std::string names = path_to_utf8(c.a) + " | " + path_to_utf8(c.b);
        EXPECT_EQ(platform::same_path(c.a, c.b), c.same) << names;
        EXPECT_EQ(platform::path_within(c.a, c.b), c.a_within_b) << names;
    }
    // The same folding for plain names such as environment variables, which Windows also matches
    // without regard to case.
    EXPECT_TRUE(platform::same_name("KESTRUNE_LANGUAGE", "Kestrune_Language"));
}

}  // namespace
}  // namespace kestrune::test
