#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "archive_fixtures.h"
#include "foundation/json_file.h"
#include "foundation/settings.h"
#include "support/recording_reporter.h"
#include "platform/paths.h"
#include "support/release_fixture.h"
#include "update/install_run.h"
#include "update/manifest.h"

namespace kestrune {
namespace {

using Json = nlohmann::ordered_json;
using Calls = std::vector<std::string>;

class InstallRun : public ::testing::Test {
protected:
    // Both services only note that they were called, so a test neither kills a process nor touches
    // the desktop. `events` keeps them in the order they came.
    InstallRun() {
        services.kill_running_game = [this] { events.push_back("kill"); };
        services.create_desktop_shortcut = [this] { events.push_back("shortcut"); };
    }
    std::filesystem::path game() { return get_game_dir(); }
    bool run() { return install_or_update(state, panel, services); }

    test::ReleaseSite site;
    LauncherState state{"en"};
    test::RecordingReporter panel;
    RunServices services;
    std::vector<std::string> events;
};

TEST_F(InstallRun, DownloadsOnlyWhatIsMissingOrDifferent) {
    Json files = Json::array();
    // The four files are first written with the right content, then one is overwritten below. That
    // leaves exactly one file for the run to fetch.
    for (const char* name : {"Kestrune.exe", "a.pak", "sub/b.pak", "c.pak"}) {
        files.push_back(site.entry(name, std::string("new ") + name));
        test::write_file(game() / name, std::string("new ") + name);
    }
    test::write_file(game() / "sub/b.pak", "old");
    test::write_file(game() / "unlisted.txt", "kept");
    const Json manifest = {{"version", "1.1"}, {"launch", "Kestrune.exe"}, {"files", files}};
    site.set_manifest(manifest);
    state.create_shortcut_var = false;

    ASSERT_TRUE(run());
    // Four files make steps of 25. The two valid ones move the progress without a status,
    // sub/b.pak is announced before its step to 75, and c.pak, valid again, gives 100. The last
    // 100 belongs to the closing state of the panel.
    EXPECT_EQ(panel.calls(), (Calls{"progress:25", "progress:50", "status:Downloading: sub/b.pak", "progress:75",
                                    "progress:100", "status:The application is up to date: 1.1",
                                    "button:Play|#00a8ff|enabled", "widgets:hidden", "progress:100"}));
    EXPECT_EQ(test::read_file(game() / "sub/b.pak"), "new sub/b.pak");
    EXPECT_EQ(test::read_file(game() / "unlisted.txt"), "kept");
    // A file whose content already matches must not cause a request at all.
    EXPECT_EQ(site.file_requests("a.pak"), 0);
    // The record is the whole manifest, indented by two, and is compared byte for byte.
    EXPECT_EQ(test::read_file(get_local_version_file()), format_json(manifest, 2));
    EXPECT_EQ(events, (Calls{"kill"}));
    EXPECT_TRUE(state.is_installed());
    EXPECT_FALSE(state.needs_update());
}

TEST_F(InstallRun, FetchesTheManifestOnlyWhenNoneIsHeld) {
    site.set_manifest({{"version", "9"}, {"files", Json::array()}});
    ASSERT_TRUE(run());
    EXPECT_EQ(site.manifest_requests(), 1);
    // With no files there are no steps per file, so the single 100 is the one from the end of the
    // run.
    EXPECT_EQ(panel.only("progress:"), (Calls{"100"}));
    EXPECT_EQ(panel.only("status:"), (Calls{"Creating desktop shortcut...", "The application is up to date: 9"}));
    EXPECT_EQ(events, (Calls{"kill", "shortcut"}));

    // A held manifest is used as it was, even when the site has moved on.
    site.set_manifest({{"version", "10"}});
    test::RecordingReporter second;
    ASSERT_TRUE(install_or_update(state, second, services));
    EXPECT_EQ(site.manifest_requests(), 1);
    EXPECT_EQ(second.last("status:"), "The application is up to date: 9");
}

TEST_F(InstallRun, AGameFolderThatCannotBeCreatedIsNamedInTheRunFailedRow) {
    site.set_manifest({{"version", "1"}, {"files", {site.entry("a.pak", "a")}}});
    const std::filesystem::path blocker = get_install_dir().parent_path() / "a file";
    test::write_file(blocker, "in the way");
    save_launcher_config({{"install_dir", path_to_utf8(blocker / "Kestrune")}});
    ASSERT_TRUE(run());
    const std::string text = "Unable to create the game folder " + path_to_utf8(blocker / "Kestrune" / "game") + ": " +
                             std::make_error_code(std::errc::not_a_directory).message();
    EXPECT_EQ(panel.last("status:"), text);
    EXPECT_EQ(panel.last("button:"), "Retry|#8a3145|enabled");
    EXPECT_EQ(panel.last("error:"), "Error|" + text);
    EXPECT_TRUE(events.empty());  // nothing else was started
}

TEST_F(InstallRun, FailuresEndInTheRunFailedRowWithWhatStaysOnDisk) {
    struct Case {
        const char* name;
        std::function<Json(test::ReleaseSite&)> entries;
        const char* error;             // expected in the error box
        const char* file;              // a file that must be there afterwards, relative to the game folder
        const char* must_not_exist;    // a path that must not be there
    };
    const Case cases[] = {
        {"digest mismatch",
         [](test::ReleaseSite& s) {
             // The entry serves "good" but carries the digest of "other". The download arrives
             // whole, fails the comparison and stays under its .download name, so a.pak never
             // appears.
             Json e = s.entry("a.pak", "good");
             e["sha256"] = test::sha256_hex("other");
             return Json::array({s.entry("first.pak", "1"), e});
         },
         "Invalid file: a.pak", "a.pak.download", "a.pak"},
        {"path climbing out",
         [](test::ReleaseSite& s) { return Json::array({s.entry("first.pak", "1"), s.entry("../escape.pak", "x")}); },
         "Invalid file: ../escape.pak", "first.pak", "../escape.pak"},
        {"absolute path",
         [](test::ReleaseSite& s) { return Json::array({s.entry("/tmp/kestrune-absolute.pak", "x")}); },
         "Invalid file: /tmp/kestrune-absolute.pak", "", "/tmp/kestrune-absolute.pak"},
        {"missing url",
         [](test::ReleaseSite& s) {
             Json e = s.entry("a.pak", "a");
             e.erase("url");
             return Json::array({s.entry("first.pak", "1"), e});
         },
         "url", "first.pak", "a.pak"},
        {"download fails",
         [](test::ReleaseSite& s) {
             Json e = s.entry("a.pak", "a");
             // Points at an address for which the site has no file, so the server answers 404.
             e["url"] = s.server.url("/files/none");
             return Json::array({e});
         },
         "404", "", "a.pak"},
    };
    for (const auto& c : cases) {
        // Empties the install folder, since a file left by the case before could satisfy or break
        // the checks of this one.
        std::filesystem::remove_all(get_install_dir());
        site.set_manifest({{"files", c.entries(site)}});
        // Without this the state would keep the manifest of the previous case and never ask for
        // the new one.
        state.set_remote_data(nullptr);
        test::RecordingReporter fresh;
        ASSERT_TRUE(install_or_update(state, fresh, services));
        EXPECT_EQ(fresh.last("status:"), "Error during update.") << c.name;
        EXPECT_EQ(fresh.last("button:"), "Retry|#8a3145|enabled") << c.name;
        EXPECT_NE(fresh.last("error:").find(c.error), std::string::npos) << c.name << ": " << fresh.last("error:");
        // An empty name means that the case has no file to look for.
        if (*c.file) {
            EXPECT_TRUE(std::filesystem::exists(game() / c.file)) << c.name;
        }
        if (*c.must_not_exist) {
            // Joining with an absolute path yields that path alone on Linux, so
            // /tmp/kestrune-absolute.pak is looked for where it would really land. "../escape.pak"
            // is looked for next to the game folder.
            EXPECT_FALSE(std::filesystem::exists(game() / c.must_not_exist)) << c.name;
        }
        EXPECT_FALSE(std::filesystem::exists(get_local_version_file())) << c.name;
        EXPECT_FALSE(state.is_installed()) << c.name;
    }
}

// Files download several at a time, yet the panel follows the list: the slow first file is shown
// before the later ones that finished first, and the connection cut half-way through the fourth
// file is the error reported, after the third file's progress. The next run repairs what is left.
TEST_F(InstallRun, ParallelDownloadsReportInListOrderAndACutConnectionIsRepairedNextRun) {
    Json files = Json::array();
    std::vector<std::string> names;
    for (int i = 1; i <= 8; ++i) {
        names.push_back("data/f" + std::to_string(i) + ".pak");
        files.push_back(site.entry(names.back(), std::string(200000, static_cast<char>('a' + i))));
    }
    site.delay(names[0], std::chrono::milliseconds(300));
    site.cut_next(names[3], 2);  // a small file starts afresh once by itself; cut again, the run fails
    site.set_manifest({{"version", "4"}, {"launch", "data/f1.pak"}, {"files", files}});
    state.create_shortcut_var = false;

    ASSERT_TRUE(run());
    const Calls calls = panel.calls();
    ASSERT_EQ(calls.size(), 10u) << ::testing::PrintToString(calls);
    EXPECT_EQ(Calls(calls.begin(), calls.begin() + 9),
              (Calls{"status:Downloading: data/f1.pak", "progress:12", "status:Downloading: data/f2.pak", "progress:25",
                     "status:Downloading: data/f3.pak", "progress:37", "status:Downloading: data/f4.pak",
                     "status:Error during update.", "button:Retry|#8a3145|enabled"}));
    EXPECT_EQ(calls.back().rfind("error:Error|Request to " + site.server.url("/files/data/f4.pak") + " failed", 0), 0u)
        << calls.back();
    EXPECT_FALSE(std::filesystem::exists(game() / "data/f4.pak"));
    EXPECT_LT(std::filesystem::file_size(game() / "data/f4.pak.download"), 200000u);
    EXPECT_FALSE(std::filesystem::exists(get_local_version_file()));
    EXPECT_FALSE(state.is_installed());

    test::RecordingReporter next;
    ASSERT_TRUE(install_or_update(state, next, services));
    EXPECT_EQ(next.last("status:"), "The application is up to date: 4");
    for (int i = 1; i <= 8; ++i)
        EXPECT_EQ(test::read_file(game() / names[i - 1]), std::string(200000, static_cast<char>('a' + i))) << i;
    EXPECT_FALSE(std::filesystem::exists(game() / "data/f4.pak.download"));
    EXPECT_EQ(site.file_requests(names[0]), 1) << "a valid file was downloaded again";
    EXPECT_EQ(site.file_requests(names[3]), 3) << "cut, started afresh and cut again, then fetched by the next run";
    EXPECT_TRUE(state.is_installed());
}

// A file too small to go on from where it stopped starts afresh by itself once its connection drops,
// so one cut costs the player nothing but the bytes.
TEST_F(InstallRun, ASmallFileCutOnceStartsAfreshWithinTheRun) {
    const std::string content(200000, 'q');
    site.cut_next("data/small.pak");
    site.set_manifest({{"version", "5"}, {"launch", "data/small.pak"}, {"files", {site.entry("data/small.pak", content)}}});
    state.create_shortcut_var = false;
    ASSERT_TRUE(run());
    EXPECT_EQ(panel.last("status:"), "The application is up to date: 5");
    EXPECT_EQ(test::read_file(game() / "data/small.pak"), content);
    EXPECT_EQ(site.file_requests("data/small.pak"), 2);
}

TEST_F(InstallRun, ArchiveReleaseProgressAndLaunchFileCheck) {
    const auto zip_file = site.where.root.path() / "release.zip";
    test::make_zip(zip_file, {{"Kestrune.exe", "exe"}, {"data/a.pak", "a"}});
    // The bytes are taken into memory here because the next make_zip writes to the same path.
    const std::string archive = test::read_file(zip_file);
    test::make_zip(zip_file, {{"data/a.pak", "a"}});
    const std::string without_launch = test::read_file(zip_file);

    struct Case {
        const char* name;
        Json files;
        Calls progress;
    };
    // An ordinary entry beside the archive. Its address and digest are not usable, so the run
    // could not succeed if it tried to install it.
    Json lead = {{"path", "readme.txt"}, {"url", "unused"}, {"sha256", "unused"}};
    // The first 10 comes with the download, and the next value follows the archive's place in the
    // list: 1 of 1 and 2 of 2 give 100, 1 of 2 gives 50. The final 100 closes the run.
    const Case cases[] = {
        {"archive alone", Json::array({site.entry("game.zip", archive)}), {"10", "100", "100"}},
        {"archive second of two", Json::array({lead, site.entry("game.zip", archive)}), {"10", "100", "100"}},
        {"archive first of two", Json::array({site.entry("game.zip", archive), lead}), {"10", "50", "100"}},
    };
    for (const auto& c : cases) {
        // Written anew for each case, to show that an archive install also removes files that the
        // archive does not contain, unlike a file-by-file run, which keeps unlisted ones.
        test::write_file(game() / "stale.txt", "from before");
        site.set_manifest({{"version", "2"}, {"files", c.files}});
        state.set_remote_data(nullptr);
        test::RecordingReporter fresh;
        ASSERT_TRUE(install_or_update(state, fresh, services));
        EXPECT_EQ(fresh.only("progress:"), c.progress) << c.name;
        EXPECT_EQ(fresh.only("status:").front(), "Downloading: game.zip") << c.name;
        EXPECT_EQ(test::read_file(game() / "data/a.pak"), "a") << c.name;
        EXPECT_FALSE(std::filesystem::exists(game() / "stale.txt")) << c.name;
        EXPECT_TRUE(std::filesystem::exists(get_local_version_file())) << c.name;
    }

    site.set_manifest({{"version", "3"}, {"files", {site.entry("game.zip", without_launch)}}});
    state.set_remote_data(nullptr);
    test::RecordingReporter missing;
    ASSERT_TRUE(install_or_update(state, missing, services));
    // The manifest names no launch file, and Kestrune.exe is the one looked for. The check comes
    // after unpacking, so the archive's other files are already in place.
    EXPECT_EQ(missing.last("error:"), "Error|File not found: " + (game() / "Kestrune.exe").string());
    EXPECT_TRUE(std::filesystem::exists(game() / "data/a.pak"));
}

TEST_F(InstallRun, ShortcutFailureComesAfterTheRecord) {
    site.set_manifest({{"version", "1"}, {"files", {site.entry("Kestrune.exe", "exe")}}});
    // Replaces the recording service before the run. The failure comes so late that the version
    // record is already written, yet the state is not marked as installed.
    services.create_desktop_shortcut = [] { throw std::runtime_error("Desktop is read-only"); };
    ASSERT_TRUE(run());
    EXPECT_EQ(panel.last("error:"), "Error|Desktop is read-only");
    EXPECT_TRUE(std::filesystem::exists(get_local_version_file()));
    EXPECT_FALSE(state.is_installed());
}

TEST_F(InstallRun, ASecondRunWhileOneWorksStartsNothing) {
    std::atomic<bool> release{false};
    std::atomic<bool> inside{false};
    // Holds the first run at a known point: `inside` tells the test that the run has begun, and
    // `release` lets it go on. Without this the second call might come before the first or after
    // it.
    services.kill_running_game = [&] {
        inside = true;
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    };
    site.set_manifest({{"files", Json::array()}});
    std::thread first([&] { install_or_update(state, panel, services); });
    while (!inside) std::this_thread::sleep_for(std::chrono::milliseconds(5));

    test::RecordingReporter second;
    // These are EXPECT checks on purpose of safety in the control flow: an ASSERT would leave the
    // test while `first` is still joinable, and destroying such a thread ends the process.
    EXPECT_FALSE(install_or_update(state, second, services));
    EXPECT_TRUE(second.calls().empty());
    // Must come before the join, since the first run waits for it and would otherwise never end.
    release = true;
    first.join();
    EXPECT_FALSE(state.run_in_progress());
    // Once the first run is over a new one may start. `release` is still true, so the kill service
    // returns at once this time.
    EXPECT_TRUE(install_or_update(state, second, services));
}

}  // namespace
}  // namespace kestrune
