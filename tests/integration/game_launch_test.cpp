#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "integration/game_launch.h"
#include "integration_fixture.h"

namespace kestrune::test {
namespace {

namespace fs = std::filesystem;

class GameLaunchTest : public IntegrationTest {
protected:
    // Runs launch_game and returns what it wrote on standard output.
    std::string launch(const std::string& launch_file) {
        ::testing::internal::CaptureStdout();
        try {
            launch_game(state, launch_file);
        } catch (...) {
            ::testing::internal::GetCapturedStdout();
            throw;
        }
        return ::testing::internal::GetCapturedStdout();
    }
};

// The inherited values must not reach the game: the language is replaced, the display mode removed.
TEST_F(GameLaunchTest, GameStartsInItsFolderWithTheLanguageHandedOver) {
    ScopedVariable inherited_mode("KESTRUNE_DISPLAY_MODE", "fullscreen");
    ScopedVariable inherited_language("KESTRUNE_LANGUAGE", "de");
    write_file(profile_file(), R"({"display_mode": "Fenêtré", "language": "fr"})");
    // Extraction makes plain files: the launch gives the owner the execute right.
    const auto game = install_stand_in();
    fs::permissions(game, fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                    fs::perm_options::remove);

    const std::string output = launch("Kestrune.exe");

    EXPECT_EQ(output, "MODE NORMAL - Exe lancé : " + game.string() +
                          "\nMODE NORMAL - lang=en | display=géré par le client\n");
    const auto report = wait_for_report(game_dir() / "launch_report.json");
    EXPECT_EQ(report["arguments"], 0);
    EXPECT_EQ(report["language"], "en");
    EXPECT_EQ(report["display_mode_inherited"], false);
    EXPECT_EQ(report["working_dir"], game_dir().string());
    EXPECT_EQ(report["profile"], nlohmann::json::parse(R"({"display_mode": "windowed", "language": "en"})"));
}

TEST_F(GameLaunchTest, LaunchFileInASubfolderMayUseBackslashes) {
    state.set_current_language("fr");
    const auto game = install_stand_in("bin/Kestrune.exe");
    launch("bin\\Kestrune.exe");
    const auto report = wait_for_report(game.parent_path() / "launch_report.json");
    EXPECT_EQ(report["language"], "fr");
    EXPECT_EQ(report["working_dir"], game_dir().string());
}

struct MissingCase {
    const char* launch_file;
    const char* reported;  // path named in the message, relative to the installation folder
};

// Printed by the launch file it names, so the case reads in the test's name.
void PrintTo(const MissingCase& missing, std::ostream* out) { *out << '"' << missing.launch_file << '"'; }

class MissingGameTest : public GameLaunchTest, public ::testing::WithParamInterface<MissingCase> {};

// A real program waits at every target outside the game folder: only the containment rule keeps
// it from starting. The profile is written all the same.
TEST_P(MissingGameTest, NothingStartsAndTheErrorNamesTheFullPath) {
    const auto outside = install_dir() / "outside.exe";
    fs::create_directories(game_dir());
    fs::copy_file(test::binary_dir() / "stand_in_game" / "Kestrune.exe", outside);
    std::string launch_file = GetParam().launch_file;
    if (launch_file == "ABSOLUTE") launch_file = outside.string();

    try {
        launch(launch_file);
        ADD_FAILURE() << "launch_game started " << launch_file;
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()),
                  "File not found: " + (install_dir() / fs::path(GetParam().reported).make_preferred()).string());
    }
    EXPECT_EQ(read_file(profile_file()), "{\n    \"language\": \"en\"\n}");
    EXPECT_FALSE(fs::exists(install_dir() / "launch_report.json"));
}

INSTANTIATE_TEST_SUITE_P(Paths, MissingGameTest,
                         ::testing::Values(MissingCase{"Kestrune.exe", "game/Kestrune.exe"},
                                           MissingCase{"../outside.exe", "outside.exe"},
                                           MissingCase{"bin/..\\..\\outside.exe", "outside.exe"},
                                           MissingCase{"ABSOLUTE", "outside.exe"}, MissingCase{"", "game/"}));

TEST_F(GameLaunchTest, MissingFileMessageFollowsTheLanguage) {
    state.set_current_language("fr");
    EXPECT_THROW(
        {
            try {
                launch("Kestrune.exe");
            } catch (const std::runtime_error& error) {
                EXPECT_EQ(std::string(error.what()), "Fichier introuvable : " + (game_dir() / "Kestrune.exe").string());
                throw;
            }
        },
        std::runtime_error);
}

// Something is there but it is no program: the system's reason reaches the caller.
TEST_F(GameLaunchTest, StartFailureCarriesTheSystemsReason) {
    fs::create_directories(game_dir() / "Folder.exe");
    write_file(game_dir() / "Text.exe", "not a program\n");
    for (const auto& [launch_file, reason] : {std::pair{"Folder.exe", "Permission denied"},
                                               std::pair{"Text.exe", "Exec format error"}}) {
        try {
            launch(launch_file);
            ADD_FAILURE() << launch_file << " started";
        } catch (const std::runtime_error& error) {
            const std::string start = "Cannot start " + (game_dir() / launch_file).string() + ": ";
#ifdef _WIN32
            // Windows' texts differ between its versions and Wine: one is there, its "%1" filled in.
            (void)reason;
            EXPECT_THAT(error.what(), ::testing::StartsWith(start));
            EXPECT_GT(std::string(error.what()).size(), start.size() + 3);
            EXPECT_THAT(error.what(), ::testing::Not(::testing::HasSubstr("%1")));
#else
            EXPECT_EQ(std::string(error.what()), start + reason);
#endif
        }
    }
}

}  // namespace
}  // namespace kestrune::test
