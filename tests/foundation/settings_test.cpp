/*
 * Checks how the launcher's settings file is read and saved, and how its folders are found.
 * Reading accepts any content and falls back to defaults; saving keeps the members it does not
 * know. The fixture reads and writes the file directly, so tests can feed it broken content and
 * compare the exact text a save leaves. The last test uses no fixture and works on the environment
 * variables alone.
 */
#include <gtest/gtest.h>

#include "foundation/locations.h"
#include "foundation/settings.h"
#include "platform/paths.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"

namespace kestrune {
namespace {

// `env` and `where` are constructed before the constructor's body runs, so locations() is read
// there only once `where` exists. Members are destroyed in reverse order, `where` before `env`.
class Settings : public ::testing::Test {
protected:
    Settings() {
        // Fixes the fallback language: the tests that expect "en" without a usable saved language
        // rest on this line, whatever the machine's own locale.
        env.set("LC_ALL", "en_US");
        default_dir = path_to_utf8(locations().default_install_dir);
    }
    std::string file_text() { return test::read_file(locations().config_file); }
    void write(const std::string& content) { test::write_file(locations().config_file, content); }

    test::EnvGuard env;
    test::TempLocations where;
    std::string default_dir;
};

TEST_F(Settings, NoFileGivesDefaultsAndCreatesOnlyTheFolder) {
    EXPECT_EQ(get_install_dir(), locations().default_install_dir);
    EXPECT_EQ(get_launcher_language(), "en");
    EXPECT_TRUE(std::filesystem::is_directory(locations().config_dir));
    // Reading must not write: the file appears with the first save.
    EXPECT_FALSE(std::filesystem::exists(locations().config_file));
}

TEST_F(Settings, UnusableFilesGiveTheDefaults) {
    // Covers bytes that are no JSON, valid JSON that is no object, text cut off in the middle,
    // members of the wrong type, and members of the right type with an unusable value. Each member
    // falls back by itself to its default.
    const char* contents[] = {"\x01\x02\xff\xfe junk", "[1, 2]", "42", "{\"install_dir\": ", "",
                              "{\"install_dir\": 5, \"language\": [\"fr\"]}",
                              "{\"install_dir\": \"   \", \"language\": \"de\"}"};
    for (const char* content : contents) {
        write(content);
        const auto config = load_launcher_config();
        EXPECT_EQ(config.install_dir, default_dir) << content;
        EXPECT_EQ(config.language, "en") << content;
    }
}

TEST_F(Settings, LoadTrimsTheFolderAndNormalisesTheLanguage) {
    write("{\"install_dir\": \"  /games/K  \", \"language\": \"EN\"}");
    EXPECT_EQ(load_launcher_config().install_dir, "/games/K");
    EXPECT_EQ(load_launcher_config().language, "en");
}

TEST_F(Settings, FirstLanguageSaveWritesLanguageThenFolder) {
    set_launcher_language("FR");
    // The folder is written although only the language was set, with its default value. "FR" is
    // stored in lower case, and the file ends without a newline.
    EXPECT_EQ(file_text(), "{\n  \"language\": \"fr\",\n  \"install_dir\": \"" + default_dir + "\"\n}");
}

TEST_F(Settings, SavingKeepsOtherMembersAndTheirOrder) {
    // "theme" and "n" are unknown to the launcher. They must survive with their values, and
    // "language" must change in its place between its neighbours instead of moving to the end.
    write("{\"theme\": {\"accent\": \"bleu\"}, \"install_dir\": \"/jeux/Kestrune\", \"language\": \"fr\", \"n\": 1}");
    set_launcher_language("en");
    EXPECT_EQ(file_text(),
              "{\n  \"theme\": {\n    \"accent\": \"bleu\"\n  },\n  \"install_dir\": \"/jeux/Kestrune\",\n"
              "  \"language\": \"en\",\n  \"n\": 1\n}");
}

TEST_F(Settings, BrokenFileIsReplacedByTheSavedMembersOnly) {
    // Valid JSON, but an array has no members to carry over, so the save starts from nothing.
    write("[\"not\", \"an\", \"object\"]");
    // The spaces around the folder are written as given; trimming happens on loading.
    save_launcher_config({{"install_dir", "  /d/Jeux é  "}, {"language", "fr"}});
    EXPECT_EQ(file_text(), "{\n  \"install_dir\": \"  /d/Jeux é  \",\n  \"language\": \"fr\"\n}");
    save_launcher_config({{"install_dir", ""}});
    EXPECT_EQ(load_launcher_config().install_dir, default_dir);
}

TEST_F(Settings, DerivedPathsFollowTheSavedFolder) {
    save_launcher_config({{"install_dir", "/srv/k"}});
    // Both paths are derived from the folder just saved, with no other call in between.
    EXPECT_EQ(get_game_dir(), std::filesystem::path("/srv/k/game"));
    EXPECT_EQ(get_local_version_file(), std::filesystem::path("/srv/k/game/version_local.json"));
}

TEST_F(Settings, NoTemporaryFileIsLeftBehind) {
    // The first save creates the file and the second replaces an existing one, so both ways of
    // writing are covered. The single entry counted below is the settings file itself.
    set_launcher_language("fr");
    set_launcher_language("en");
    int entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(locations().config_dir)) {
        (void)entry;
        ++entries;
    }
    EXPECT_EQ(entries, 1);
}

// Any positive whole number is a cap, also one that is none of the page's choices; anything else,
// or no file at all, is no cap.
TEST_F(Settings, TheDownloadLimitIsAPositiveWholeNumberOrNone) {
    // Without a file the answer is 0, which stands for no cap, and asking creates no file.
    EXPECT_EQ(get_download_limit(), 0u);
    EXPECT_FALSE(std::filesystem::exists(locations().config_file));
    // The number's value counts, not its spelling: 1048576.0 and 2e6 are whole and accepted, 1.5
    // is not. 1e300 is whole as well but does not fit in 64 bits, so it gives no cap.
    const std::pair<const char*, std::uint64_t> cases[] = {
        {"5242880", 5242880}, {"1", 1},           {"3000000", 3000000}, {"1048576.0", 1048576},
        {"2e6", 2000000},     {"0", 0},           {"-1048576", 0},      {"1.5", 0},
        {"\"1048576\"", 0},   {"null", 0},        {"true", 0},          {"[1048576]", 0},
        {"1e300", 0},         {"{\"mo\": 5}", 0},
    };
    for (const auto& [value, limit] : cases) {
        // The value is pasted in as raw JSON, so the case with its own quotes is a string and is
        // refused although its digits would make a valid cap.
        write(std::string("{\"install_dir\": \"/jeux\", \"download_limit\": ") + value + "}");
        EXPECT_EQ(get_download_limit(), limit) << value;
    }
    write("{\"download_limit\": ");
    EXPECT_EQ(get_download_limit(), 0u) << "broken file";
}

TEST_F(Settings, SavingTheDownloadLimitKeepsTheOtherMembers) {
    write("{\"theme\": \"sombre\", \"install_dir\": \"/jeux/Kestrune\", \"language\": \"fr\"}");
    // The file has no such member yet: it is added at the end, after the existing ones in their
    // order.
    set_download_limit(2097152);
    EXPECT_EQ(file_text(),
              "{\n  \"theme\": \"sombre\",\n  \"install_dir\": \"/jeux/Kestrune\",\n  \"language\": \"fr\",\n"
              "  \"download_limit\": 2097152\n}");
    // Removing the cap stores a 0 instead of deleting the member, and the language save that
    // follows must carry that 0 along.
    set_download_limit(0);
    EXPECT_EQ(get_download_limit(), 0u);
    set_launcher_language("en");
    EXPECT_NE(file_text().find("\"download_limit\": 0"), std::string::npos) << "kept by the other saves";
}

// Works on the returned value and leaves locations() alone. Settings come from APPDATA and the
// installation folder from LOCALAPPDATA when they are set; otherwise the XDG variables and then
// HOME are used.
TEST(Locations, FollowTheEnvironmentOrRefuseToStart) {
    test::EnvGuard env;
    env.set("APPDATA", "/r");
    env.set("LOCALAPPDATA", "/l");
    auto found = locations_from_environment();
    EXPECT_EQ(found.config_file, std::filesystem::path("/r/Kestrune/launcher_config.json"));
    EXPECT_EQ(found.default_install_dir, std::filesystem::path("/l/Kestrune"));
    env.set("APPDATA", std::nullopt);
    env.set("LOCALAPPDATA", std::nullopt);
    env.set("XDG_CONFIG_HOME", "/x/config");
    // Without XDG_DATA_HOME the installation folder is built from HOME, giving
    // /home/p/.local/share/Kestrune, while the settings still follow XDG_CONFIG_HOME.
    env.set("XDG_DATA_HOME", std::nullopt);
    env.set("HOME", "/home/p");
    found = locations_from_environment();
    EXPECT_EQ(found.config_dir, std::filesystem::path("/x/config/Kestrune"));
    EXPECT_EQ(found.default_install_dir, std::filesystem::path("/home/p/.local/share/Kestrune"));
    env.set("XDG_CONFIG_HOME", std::nullopt);
    env.set("HOME", std::nullopt);
    // With no variable left to build a folder from, an exception is the only answer; main()
    // catches it and shows the start error.
    EXPECT_THROW(locations_from_environment(), std::runtime_error);
}

}  // namespace
}  // namespace kestrune
