// Install runs whose download was cut: the next run asks only for the rest, for a file of a
// file-by-file release and for a release's archive alike, and a run that succeeds clears the
// partial downloads that no release needs any more. The files come from a server that serves ranges
// with ETag and If-Range as nginx does.
#include <gtest/gtest.h>

#include "archive_fixtures.h"
#include "support/random_bytes.h"
#include "support/recording_reporter.h"
#include "support/release_fixture.h"
#include "transfer/resume_record.h"
#include "update/archive.h"
#include "update/install_run.h"

namespace kestrune {
namespace {

using Json = nlohmann::ordered_json;
namespace fs = std::filesystem;

class ResumedInstall : public ::testing::Test {
protected:
    ResumedInstall() {
        const std::string exe = "game exe";
        big = test::random_bytes(2 * 1048576 + 777, 47);  // random: the archive stores it at its size
        make_zip(site.where.root.path() / "game.zip", {{"Kestrune.exe", exe, ZIP_FL_ENC_UTF_8, ZIP_CM_STORE},
                                                       {"data/big.pak", big, ZIP_FL_ENC_UTF_8, ZIP_CM_STORE}});
        archive = test::read_file(site.where.root.path() / "game.zip");
        exe_file = files.add_served_file("/Kestrune.exe", exe);
        big_file = files.add_served_file("/data/big.pak", big);
        archive_file = files.add_served_file("/packs/game.zip", archive);
        files.start();
        file_by_file = {
            {"version", "1"},
            {"files",
             {{{"path", "Kestrune.exe"}, {"url", files.url("/Kestrune.exe")}, {"sha256", test::sha256_hex(exe)}},
              {{"path", "data/big.pak"}, {"url", files.url("/data/big.pak")}, {"sha256", test::sha256_hex(big)}}}}};
        archive_release = {{"version", "1"},
                           {"files",
                            {{{"path", "packs/game.zip"},
                              {"url", files.url("/packs/game.zip")},
                              {"sha256", test::sha256_hex(archive)},
                              {"zip", true}}}}};
        state.create_shortcut_var = false;
    }

    // Whether the run ended up to date; keeps its last status and error box.
    bool run() {
        test::RecordingReporter panel;
        const bool ran = install_or_update(state, panel, services);
        status = panel.last("status:");
        error = error;
        return ran && panel.last("button:").starts_with("Play");
    }

    test::ReleaseSite site;  // the manifest, and the launcher's folders
    test::HttpsServer files;
    std::string big, archive;
    std::shared_ptr<test::ServedFile> exe_file, big_file, archive_file;
    Json file_by_file, archive_release;
    LauncherState state{"en"};
    std::string status, error;
    RunServices services;
};

// The run fails half-way (the connection drops, then the site answers 500 for a while): the
// partial file stays, and the next run fetches exactly the missing half.
TEST_F(ResumedInstall, TheNextRunFetchesOnlyWhatTheCutRunLacked) {
    struct Case {
        const char* name;
        Json* manifest;
        std::shared_ptr<test::ServedFile> file;
        std::string body;
        fs::path partial;
    };
    const Case cases[] = {
        {"a file of a file-by-file release", &file_by_file, big_file, big,
         temporary_download_path(get_game_dir() / "data" / "big.pak")},
        {"the archive of an archive release", &archive_release, archive_file, archive,
         temporary_download_path(get_downloads_dir() / "game.zip")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(get_install_dir());
        site.set_manifest(*c.manifest);
        state.set_remote_data(nullptr);
        const std::size_t half = c.body.size() / 2;
        c.file->set_faults({.cut_after = half, .cuts = 1});
        // Dropped at half; the retry that follows is refused, which ends the run.
        std::thread refuse([&] {
            while (c.file->requests().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            c.file->set_faults({.status = 500});
        });
        EXPECT_FALSE(run());
        refuse.join();
        EXPECT_EQ(status, "Error during update.");
        ASSERT_EQ(fs::file_size(c.partial), half);
        c.file->set_faults({});
        c.file->clear_counts();

        EXPECT_TRUE(run()) << error;
        EXPECT_EQ(c.file->bytes_sent(), c.body.size() - half);
        EXPECT_EQ(test::read_file(get_game_dir() / "data" / "big.pak"), big);
        EXPECT_FALSE(fs::exists(c.partial));
        EXPECT_FALSE(fs::exists(resume_record_path(c.partial.parent_path() / c.partial.stem())));
    }
}

// A run that succeeds removes the partial downloads of files no release lists any more, of files
// it lists (now in place), and of archives; it leaves every other file, whatever its name.
TEST_F(ResumedInstall, ASucceedingRunClearsThePartialDownloadsNoReleaseNeeds) {
    const auto plant_partial = [](const fs::path& file, bool with_record) {
        test::write_file(temporary_download_path(file), "partial");
        if (with_record) write_resume_record(file, {"https://old.example/x", test::sha256_hex("x"), "\"old\"", 100});
    };
    for (Json* manifest : {&file_by_file, &archive_release}) {
        SCOPED_TRACE(manifest == &file_by_file ? "file-by-file" : "archive");
        fs::remove_all(get_install_dir());
        const fs::path game = get_game_dir(), downloads = get_downloads_dir();
        plant_partial(game / "retired.pak", true);        // a release listed it, the new one does not
        plant_partial(game / "data" / "big.pak", false);  // a listed file's older partial download
        plant_partial(downloads / "old-game.zip", true);  // an earlier release's archive
        plant_partial(downloads / "game.zip", false);
        test::write_file(game / "notes.download", "the player's");  // unlisted, no record: not ours
        site.set_manifest(*manifest);
        state.set_remote_data(nullptr);
        ASSERT_TRUE(run()) << error;
        const bool archive_run = manifest == &archive_release;
        // The archive's extraction clears the game folder anyway.
        EXPECT_EQ(fs::exists(game / "notes.download"), !archive_run);
        for (const fs::path& gone :
             {game / "retired.pak", game / "data" / "big.pak", downloads / "old-game.zip", downloads / "game.zip"}) {
            EXPECT_FALSE(fs::exists(temporary_download_path(gone))) << gone;
            EXPECT_FALSE(fs::exists(resume_record_path(gone))) << gone;
        }
        EXPECT_EQ(test::read_file(game / "data" / "big.pak"), big);
    }
}

}  // namespace
}  // namespace kestrune
