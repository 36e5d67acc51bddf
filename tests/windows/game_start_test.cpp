// Starting the game on Windows: the stand-in Kestrune.exe reports what it received.
#include <nlohmann/json.hpp>

#include "platform/paths.h"
#include "foundation/settings.h"
#include "integration/game_launch.h"
#include "update/launcher_state.h"
#include "windows_fixture.h"

namespace kestrune::test {
namespace {

// The game gets the language and loses the display mode, runs in the game folder, without
// arguments, and the launcher returns while it still runs; every folder on the way is non-ASCII.
TEST(GameStart, HandsOverTheLanguageAndDoesNotWait) {
    TempLocations where;
    const auto roaming = where.roaming() / non_ascii_name;
    set_locations(locations_under(roaming, where.local() / non_ascii_name));
    ScopedVariable appdata(L"APPDATA", roaming.wstring());
    ScopedVariable display_mode(L"KESTRUNE_DISPLAY_MODE", L"fullscreen");
    // Inherited under another spelling: Windows names ignore case, so this one goes too.
    ScopedVariable language(L"Kestrune_Language", L"xx");
    const auto release = where.root.path() / L"release";
    ScopedVariable hold(L"KESTRUNE_STAND_IN_HOLD", release.wstring());

    const auto install_dir = where.root.path() / non_ascii_name / L"Kestrune";
    save_launcher_config({{"install_dir", path_to_utf8(install_dir)}, {"language", "fr"}});
    const auto game_dir = get_game_dir();
    const auto game = game_dir / L"bin" / L"Kestrune.exe";
    std::filesystem::create_directories(game.parent_path());
    std::filesystem::copy_file(helper(L"stand_in_game\\Kestrune.exe"), game);

    const LauncherState state("fr");
    launch_game(state, "bin\\Kestrune.exe");
    const auto report_file = game.parent_path() / L"launch_report.json";
    // The game holds its report until released: had the launcher waited for it, it would be there.
    EXPECT_FALSE(std::filesystem::exists(report_file));
    write_file(release, "");
    ASSERT_TRUE(wait_for_file(report_file));

    const auto report = nlohmann::json::parse(read_file(report_file));
    EXPECT_EQ(report["arguments"], 0);
    EXPECT_EQ(report["language"], "fr");
    EXPECT_EQ(report["display_mode_inherited"], false);
    EXPECT_EQ(path_from_utf8(report["working_dir"].get<std::string>()), game_dir);
    EXPECT_EQ(report["profile"]["language"], "fr") << report.dump();
}

TEST(GameStart, AMissingGameIsARefusalNamingIt) {
    TempLocations where;
    const auto install_dir = where.root.path() / non_ascii_name;
    save_launcher_config({{"install_dir", path_to_utf8(install_dir)}, {"language", "en"}});
    const LauncherState state("en");
    try {
        launch_game(state, "Kestrune.exe");
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find(path_to_utf8(get_game_dir() / L"Kestrune.exe")), std::string::npos)
            << error.what();
    }
}

}  // namespace
}  // namespace kestrune::test
