// The room on the game folder's disk, on a small disk of its own (support/small_disk.h): a release
// that does not fit fetches nothing and leaves the old game; what a partial download holds and what
// the old game frees are counted; a disk that fills during the run anyway reads as a full disk,
// leaves no truncated file in the game folder and keeps what was downloaded.
#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <set>

#include "archive_fixtures.h"
#include "foundation/settings.h"
#include "platform/paths.h"
#include "support/random_bytes.h"
#include "support/recording_reporter.h"
#include "support/release_fixture.h"
#include "support/small_disk.h"
#include "update/install_run.h"
#include "update/manifest.h"

namespace kestrune {
namespace {

using Json = nlohmann::ordered_json;
constexpr std::uint64_t mebibyte = 1 << 20;

std::string regex_escaped(const std::string& text) {
    static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
    return std::regex_replace(text, special, R"(\$&)");
}

class DiskRoom : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::SmallDisk::usable_or_skipped(disk)) GTEST_SKIP() << *disk.unavailable();
        save_launcher_config({{"install_dir", path_to_utf8(install_dir())}, {"language", "en"}});
        state.create_shortcut_var = false;
    }
    std::filesystem::path install_dir() const { return disk.folder() / "Kestrune"; }
    std::filesystem::path game() const { return install_dir() / "game"; }

    // Version 1 installed: its files and its record.
    void install_old_game(const std::string& data) {
        test::write_file(game() / "Kestrune.exe", "old exe");
        test::write_file(game() / "data.pak", data);
        write_local_version({{"version", "1"}, {"files", Json::array()}});
    }
    void expect_old_game(const std::string& data) {
        EXPECT_EQ(test::read_file(game() / "Kestrune.exe"), "old exe");
        EXPECT_EQ(test::read_file(game() / "data.pak"), data);
        EXPECT_EQ(Json::parse(test::read_file(get_local_version_file()))["version"], "1");
    }
    std::string full_text() const {
        return "Error|The disk of " + path_to_utf8(install_dir()) + " is full. Free some space, then click Retry.";
    }
    // Another program's file taking all but `left` of the disk's room.
    void fill_disk_leaving(std::uint64_t left) {
        const std::uint64_t free = disk.free_bytes();
        ASSERT_GT(free, left);
        test::write_file(disk.folder() / "other program.bin", std::string(free - left, 'x'));
    }
    std::unique_ptr<test::RecordingReporter> run(const std::string& language = "en") {
        LauncherState runner{language};
        runner.create_shortcut_var = false;
        auto panel = std::make_unique<test::RecordingReporter>();
        EXPECT_TRUE(install_or_update(runner, *panel, services));
        return panel;
    }

    test::ReleaseSite site;  // first: it points the launcher's folders at a temporary folder
    test::SmallDisk disk;
    LauncherState state{"en"};
    RunServices services;
};

// Nothing of these releases is fetched, so only their announced sizes matter: the files behind
// them are small.
TEST_F(DiskRoom, AReleaseThatDoesNotFitFetchesNothingAndSaysSoInBothLanguages) {
    const std::uint64_t free = disk.free_bytes();
    const struct Case {
        const char* name;
        const char* language;
        bool archive;
        const char* text;  // a pattern, {folder} standing for the installation folder
    } cases[] = {
        {"file by file, English", "en", false, R"(Error\|Not enough space in {folder}: [0-9.]+ MB needed, [0-9.]+ MB free\.)"},
        {"file by file, French", "fr", false,
         R"(Erreur\|Espace insuffisant dans {folder} : [0-9,]+ Mo nécessaires, [0-9,]+ Mo libres\.)"},
        // The archive alone would fit: its members, extracted beside it, do not.
        {"archive and its members", "en", true, R"(Error\|Not enough space in {folder}: [0-9.]+ MB needed, [0-9.]+ MB free\.)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        install_old_game("old data");
        Json entry = site.entry(c.archive ? "game.zip" : "data.pak", "new");
        if (c.archive) {
            entry["size"] = (free - 64 * mebibyte) / 2;
            entry["unpacked_size"] = (free - 64 * mebibyte) / 2 + 16 * mebibyte;
        } else {
            entry["size"] = free - 32 * mebibyte;
        }
        site.set_manifest({{"version", "2"}, {"files", Json::array({site.entry("Kestrune.exe", "new exe"), entry})}});
        const int requests_before = site.all_file_requests();
        const auto panel = run(c.language);
        EXPECT_EQ(site.all_file_requests(), requests_before);
        EXPECT_EQ(panel->last("button:"), c.language == std::string("fr") ? "Réessayer|#8a3145|enabled" : "Retry|#8a3145|enabled");
        const std::string pattern = std::regex_replace(std::string(c.text), std::regex("\\{folder\\}"),
                                                       regex_escaped(path_to_utf8(install_dir())));
        EXPECT_TRUE(std::regex_match(panel->last("error:"), std::regex(pattern))) << panel->last("error:");
        EXPECT_TRUE(panel->only("status:Downloading").empty());
        expect_old_game("old data");
        EXPECT_FALSE(std::filesystem::exists(get_downloads_dir()));
    }
}

// A file of which the most is already on disk: counted as its size alone (and the bytes of its
// partial download twice, once taken and once still needed), the rest would not fit.
TEST_F(DiskRoom, APartialDownloadCountsForWhatItHolds) {
    const std::uint64_t free = disk.free_bytes();
    ASSERT_GE(free, 170 * mebibyte);
    const std::string data = test::random_bytes(free - 100 * mebibyte, 1);
    test::write_file(game() / "data.pak.download", data.substr(0, 60 * mebibyte));
    Json entry = site.entry("data.pak", data);
    entry["size"] = data.size();
    site.set_manifest({{"version", "2"}, {"files", Json::array({entry})}});
    const auto panel = run();
    EXPECT_EQ(panel->last("status:"), "The application is up to date: 2") << panel->last("error:");
    EXPECT_EQ(test::read_file(game() / "data.pak"), data);
}

// The old game's files go before the archive is extracted: an update of a game of the same size
// needs room for the archive only.
TEST_F(DiskRoom, AnArchiveUpdateCountsTheOldGameAsFreed) {
    const std::uint64_t free = disk.free_bytes();
    const std::size_t game_size = (free - 64 * mebibyte) * 2 / 5;
    install_old_game(std::string(game_size, 'o'));
    const auto zip_file = site.where.root.path() / "release.zip";
    const std::string data = test::random_bytes(game_size, 2);
    test::make_zip(zip_file, {{"Kestrune.exe", "new exe", ZIP_FL_ENC_UTF_8, ZIP_CM_STORE},
                              {"data.pak", data, ZIP_FL_ENC_UTF_8, ZIP_CM_STORE}});
    const std::string archive = test::read_file(zip_file);
    Json entry = site.entry("game.zip", archive);
    entry["size"] = archive.size();
    entry["unpacked_size"] = data.size() + 7;
    site.set_manifest({{"version", "2"}, {"launch", "Kestrune.exe"}, {"files", Json::array({entry})}});
    const auto panel = run();
    EXPECT_EQ(panel->last("status:"), "The application is up to date: 2") << panel->last("error:");
    EXPECT_EQ(test::read_file(game() / "data.pak"), data);
}

// Another program takes the room meanwhile, or the release announces no sizes: the writes meet the
// full disk. The player reads that the disk of the installation folder is full, in the launcher's
// words; no file of the game folder is left truncated; what was downloaded stays.
TEST_F(DiskRoom, ADiskThatFillsDuringTheRunReadsAsFullAndTruncatesNothing) {
    SCOPED_TRACE("downloading, no sizes announced");
    install_old_game("old data");
    fill_disk_leaving(16 * mebibyte);
    const std::string data = test::random_bytes(32 * mebibyte, 3);
    site.set_manifest({{"version", "2"}, {"files", Json::array({site.entry("data.pak", data)})}});
    const auto panel = run();
    EXPECT_EQ(panel->last("error:"), full_text());
    EXPECT_EQ(panel->last("status:"), "Error during update.");
    expect_old_game("old data");
    std::error_code error;
    EXPECT_GT(std::filesystem::file_size(game() / "data.pak.download", error), 0u);
    EXPECT_EQ(run("fr")->last("error:"),
              "Erreur|Le disque de " + path_to_utf8(install_dir()) + " est plein. Libérez de la place, puis cliquez sur Réessayer.");
}

// A release without sizes whose members, one byte each, take a whole page of the disk each: the
// checks of the bytes let the extraction start, and the disk fills part-way through it.
TEST_F(DiskRoom, AnExtractionThatFillsTheDiskLeavesNoTruncatedMember) {
    install_old_game(std::string(mebibyte, 'o'));  // freed by the clearing, so no check asks for room
    std::vector<test::ZipEntry> members = {{"Kestrune.exe", "new exe"}};
    for (int i = 0; i < 4000; ++i) members.push_back({"parts/" + std::to_string(i), "x"});
    const auto zip_file = site.where.root.path() / "release.zip";
    test::make_zip(zip_file, members);
    const std::string archive = test::read_file(zip_file);
    site.set_manifest({{"version", "2"}, {"files", Json::array({site.entry("game.zip", archive)})}});
    fill_disk_leaving(8 * mebibyte);  // about 2,000 pages

    const auto panel = run();
    EXPECT_EQ(panel->last("error:"), full_text());
    // The members stand whole, and only those before the first that failed in the archive's order:
    // which that is depends on how the extraction's threads met the full disk, so it may be the first.
    std::set<int> extracted;
    for (const auto& file : std::filesystem::recursive_directory_iterator(game())) {
        if (!file.is_regular_file()) continue;
        const bool launch = file.path().filename() == "Kestrune.exe";
        EXPECT_EQ(test::read_file(file.path()), launch ? "new exe" : "x") << file.path();
        if (!launch) extracted.insert(std::stoi(path_to_utf8(file.path().filename())));
    }
    EXPECT_LT(extracted.size(), 4000u);
    if (!extracted.empty()) {
        EXPECT_EQ(*extracted.rbegin(), static_cast<int>(extracted.size()) - 1) << "a prefix";
    }
    EXPECT_EQ(test::read_file(get_downloads_dir() / "game.zip"), archive);

    // Room again: the archive downloaded before is installed without being fetched again.
    std::filesystem::remove(disk.folder() / "other program.bin");
    const int requests = site.file_requests("game.zip");
    EXPECT_EQ(run()->last("status:"), "The application is up to date: 2");
    EXPECT_EQ(site.file_requests("game.zip"), requests);
    EXPECT_EQ(test::read_file(game() / "parts" / "3999"), "x");
}

}  // namespace
}  // namespace kestrune
