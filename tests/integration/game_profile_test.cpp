/*
 * Checks how the launcher's language is written into the game's JSON profile. Tests plant a
 * profile, run the sync and compare the whole text read back, so indentation and member order
 * count as much as the values. The same pass maps display_mode to a code or drops it. A profile
 * that cannot be written is reported on standard output and not thrown, which the last test
 * captures.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "integration/game_profile.h"
#include "integration_fixture.h"

namespace kestrune::test {
namespace {

class GameProfileTest : public IntegrationTest {
protected:
    // The default "en" differs from the "fr" planted in several profiles, so a match proves that
    // the language was replaced.
    std::string synced(const std::string& language = "en") {
        sync_launcher_language_to_game_profile(language);
        return read_file(profile_file());
    }
};

TEST_F(GameProfileTest, NewProfileHoldsOnlyTheLanguageInTheGamesLayout) {
    EXPECT_EQ(synced("fr"), "{\n    \"language\": \"fr\"\n}");
    // This call meets the file left by the first one and also shows that blanks and capitals are
    // cleaned from the argument.
    EXPECT_EQ(synced("EN "), "{\n    \"language\": \"en\"\n}");
}

// Both fields hold raw JSON, quotes included, so numbers, null and lists can be tried as well as
// strings.
struct DisplayModeCase {
    const char* found;    // JSON value of display_mode in the profile
    const char* written;  // JSON value written back, or nullptr when the member must go
};

// GoogleTest finds this through the namespace of the type; without it a failure would show the
// struct's raw bytes.
void PrintTo(const DisplayModeCase& mode, std::ostream* out) {
    *out << mode.found << " -> " << (mode.written ? mode.written : "(removed)");
}

class DisplayModeTest : public GameProfileTest, public ::testing::WithParamInterface<DisplayModeCase> {};

// Other members, their order and non-ASCII text stay as they were; language is set in place.
TEST_P(DisplayModeTest, ModeIsMappedToItsCodeOrRemoved) {
    const auto& mode = GetParam();
    // display_mode sits between other members, so the test sees whether it is rewritten in place
    // and whether removing it disturbs its neighbours.
    write_file(profile_file(), std::string("{\"player\": \"Zoé\", \"display_mode\": ") + mode.found +
                                   ", \"language\": \"fr\", \"volume\": [1, 2.5]}");
    // For a removed mode the expected text loses the entire line: with 3 as the value, "player" is
    // followed directly by "language".
    const std::string display = mode.written ? std::string("    \"display_mode\": ") + mode.written + ",\n" : "";
    EXPECT_EQ(synced(), "{\n    \"player\": \"Zoé\",\n" + display +
                            "    \"language\": \"en\",\n    \"volume\": [\n        1,\n        2.5\n    ]\n}");
}

// French and English labels lead to the same codes, and a code already present is kept. Blanks
// around a label are ignored, but its case matters: "WINDOWED" is removed. In the raw strings \t
// and \n are JSON escapes that the parser decodes.
INSTANTIATE_TEST_SUITE_P(
    Modes, DisplayModeTest,
    ::testing::Values(DisplayModeCase{R"("Plein écran")", R"("fullscreen")"},
                      DisplayModeCase{R"("Plein écran fenêtré")", R"("windowed_fullscreen")"},
                      DisplayModeCase{R"("Fenêtré")", R"("windowed")"},
                      DisplayModeCase{R"("Borderless fullscreen")", R"("windowed_fullscreen")"},
                      DisplayModeCase{R"(" \tWindowed \n")", R"("windowed")"},
                      DisplayModeCase{R"("windowed_fullscreen")", R"("windowed_fullscreen")"},
                      DisplayModeCase{R"("WINDOWED")", nullptr}, DisplayModeCase{R"("plein écran")", nullptr},
                      DisplayModeCase{R"("")", nullptr}, DisplayModeCase{"3", nullptr},
                      DisplayModeCase{"null", nullptr}, DisplayModeCase{"true", nullptr},
                      DisplayModeCase{R"(["Windowed"])", nullptr}, DisplayModeCase{R"({"mode": "Windowed"})", nullptr}));

TEST_F(GameProfileTest, NoDisplayModeIsEverAdded) {
    write_file(profile_file(), R"({"volume": 3})");
    // A language that was not there before is added after the existing members.
    EXPECT_EQ(synced(), "{\n    \"volume\": 3,\n    \"language\": \"en\"\n}");
}

TEST_F(GameProfileTest, ProfileThatIsNoObjectIsReplaced) {
    // Covers valid JSON that is no object, text cut short, an empty file and broken UTF-8. The
    // last one has the shape of an object, but 0xc3 must be followed by a continuation byte and
    // 0x28 is none.
    for (const std::string junk : {"[\"language\", \"fr\"]", "{\"language\": ", "42", "\"text\"", "", "\xff\xfe{}",
                                   "{\"a\": \"\xc3\x28\"}"}) {
        write_file(profile_file(), junk);
        EXPECT_EQ(synced(), "{\n    \"language\": \"en\"\n}") << "profile: " << junk;
    }
}

// The launch goes on: one line names the trouble, nothing is thrown, nothing else is written.
TEST_F(GameProfileTest, ProfileThatCannotBeWrittenCostsOneLine) {
    // Two obstacles: a plain file where a folder is needed above the profile, and a folder with
    // contents in the place of the profile itself.
    const auto blocked_by_file = root() / "blocked";
    write_file(blocked_by_file, "a file where the application data folder should be");
    const auto profile_as_folder = root() / "roaming2";
    std::filesystem::create_directories(profile_as_folder / "Kestrune" / "profile.json" / "inside");

    for (const auto& appdata : {blocked_by_file, profile_as_folder}) {
        // Lives for one round, so the redirection ends before the next obstacle is tried.
        ScopedVariable redirect("APPDATA", appdata.string());
        ::testing::internal::CaptureStdout();
        EXPECT_NO_THROW(sync_launcher_language_to_game_profile("fr"));
        const std::string output = ::testing::internal::GetCapturedStdout();
        // Searching backwards from position 0 can match only at the start, so this tests for a
        // prefix.
        EXPECT_EQ(output.rfind("Erreur sync langue launcher -> jeu: ", 0), 0u) << output;
        EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << output;
    }
    // Both obstacles must still be there: the failed write may not clear its way by deleting them.
    EXPECT_EQ(read_file(blocked_by_file), "a file where the application data folder should be");
    EXPECT_TRUE(std::filesystem::is_directory(profile_as_folder / "Kestrune" / "profile.json" / "inside"));
}

}  // namespace
}  // namespace kestrune::test
