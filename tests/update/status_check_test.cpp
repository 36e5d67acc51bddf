/*
 * Runs the status check against a local HTTPS site and a real game folder, then judges it by the
 * rows it reports and the state it leaves. A test puts files on disk, publishes a manifest, runs
 * the check and reads the recorded calls. The check creates the game folder, fetches the manifest,
 * goes through its entries and settles on a status text and a button. The launcher state is kept
 * from one check to the next within a test, while loops hand over a fresh recorder for their own
 * rows. A second fixture adds an installed release with its local record, for checks that get no
 * manifest.
 */
#include <gtest/gtest.h>

#include <functional>

#include "foundation/settings.h"
#include "platform/paths.h"
#include "support/recording_reporter.h"
#include "support/release_fixture.h"
#include "support/https_server.h"
#include "update/manifest.h"
#include "update/status_check.h"

namespace kestrune {
namespace {

using Json = nlohmann::ordered_json;
using Calls = std::vector<std::string>;

class StatusCheck : public ::testing::Test {
protected:
    // Asked again at each call, because saving another install_dir changes the folder that
    // get_game_dir() returns.
    std::filesystem::path game() { return get_game_dir(); }
    void install(const std::string& path, const std::string& content) { test::write_file(game() / path, content); }
    // Uses the fixture's own recorder and sets both HttpOptions durations to 3000 ms. Tests that
    // need a separate recorder call check_status() directly and take its default options.
    void check() { check_status(state, panel, HttpOptions{std::chrono::milliseconds(3000), std::chrono::milliseconds(3000)}); }

    // Declared first, so the site is built before the state and the recorder and destroyed after
    // them.
    test::ReleaseSite site;
    LauncherState state{"fr"};
    // Gathers the calls of every check it is passed to, so after a second check last() could still
    // answer with a row of the first.
    test::RecordingReporter panel;
};

TEST_F(StatusCheck, UpToDateWhenEveryEntryMatches) {
    Json files = Json::array();
    for (const char* name : {"Kestrune.exe", "data/a.pak", "data\\b.pak"}) {
        files.push_back(site.entry(name, std::string("content of ") + name));
        install(name, std::string("content of ") + name);
    }
    // Where a backslash is an ordinary character in file names, the loop wrote a file literally
    // called data\b.pak. This puts the same content at the slash path, so the entry has its file
    // under either reading.
    install("data/b.pak", "content of data\\b.pak");
    site.set_manifest({{"version", "1.4"}, {"files", files}});
    check();
    // With three entries the steps are 10 + trunc(i / 3 * 70): 23.3 gives 33, 46.7 gives 56 and 70
    // gives 80. The 10 comes before the first entry and the 100 after the last.
    EXPECT_EQ(panel.only("progress:"), (Calls{"10", "33", "56", "80", "100"}));
    EXPECT_EQ(panel.calls().back(), "widgets:hidden");
    EXPECT_EQ(panel.last("status:"), "L'application est à jour : 1.4");
    EXPECT_EQ(panel.last("button:"), "Jouer|#00a8ff|enabled");
    EXPECT_TRUE(state.is_installed());
    EXPECT_FALSE(state.needs_update());
}

// The launch file decides between install and the rest, even when the manifest does not list it:
// without it the button says install although data.pak matches. Only when it is present does a
// wrong digest lead to an update.
TEST_F(StatusCheck, OutcomeFollowsTheLaunchFileAndTheDigests) {
    struct Case {
        const char* name;
        bool launch_present;
        bool data_valid;
        const char* button;
    };
    const Case cases[] = {
        {"launch missing", false, true, "Installer|#19c37d|enabled"},
        {"data changed", true, false, "Mettre à jour|#f59e0b|enabled"},
        {"both fine", true, true, "Jouer|#00a8ff|enabled"},
    };
    for (const auto& c : cases) {
        // Empties the folder so that an executable or data file from the previous round cannot
        // decide this one.
        std::filesystem::remove_all(game());
        if (c.launch_present) install("Kestrune.exe", "exe");
        install("data.pak", c.data_valid ? "data" : "old data");
        site.set_manifest({{"version", 2}, {"files", {site.entry("data.pak", "data")}}});
        test::RecordingReporter fresh;
        check_status(state, fresh);
        EXPECT_EQ(fresh.last("button:"), c.button) << c.name;
    }
}

// The first of three entries is counted, 10 + trunc(1 / 3 * 70) = 33, and the check ends at the
// second, so no 56 follows. The manifest is stored before its entries are read, which is why
// remote_data() is set despite the error.
TEST_F(StatusCheck, MissingKeyStopsAfterTheEntriesBeforeIt) {
    Json second = site.entry("b.pak", "b");
    second.erase("sha256");
    site.set_manifest({{"files", {site.entry("a.pak", "a"), second, site.entry("c.pak", "c")}}});
    check();
    EXPECT_EQ(panel.only("progress:"), (Calls{"10", "33"}));
    EXPECT_EQ(panel.last("button:"), "Réessayer|#8a3145|enabled");
    const std::string error = panel.last("error:");
    EXPECT_EQ(error.rfind("Erreur|", 0), 0u);
    EXPECT_NE(error.find("sha256"), std::string::npos) << error;
    EXPECT_TRUE(state.remote_data() != nullptr);
    EXPECT_FALSE(state.is_installed());
}

TEST_F(StatusCheck, FailedFetchLeavesTheManifestAbsent) {
    site.set_manifest(Json::object());
    // Keeps the site's certificate file and changes only the address, so the request reaches the
    // server and fails with its 404 instead of failing at the connection.
    set_site({site.server.url("/nowhere"), site.server.ca_file()});
    check();
    EXPECT_EQ(panel.calls().front(), "status:Vérification des fichiers...");
    EXPECT_EQ(panel.only("progress:"), (Calls{"10"}));
    EXPECT_EQ(panel.last("status:"), "Impossible de vérifier les mises à jour.");
    EXPECT_NE(panel.last("error:").find("404"), std::string::npos);
    EXPECT_EQ(state.remote_data(), nullptr);
    // The folder is expected even though nothing was fetched.
    EXPECT_TRUE(std::filesystem::is_directory(game()));
}

// A game folder the player's account cannot create (here its place lies under a file) is said as
// such, naming the folder, in the row and the box, and the site is not blamed.
TEST_F(StatusCheck, AGameFolderThatCannotBeCreatedIsNamed) {
    site.set_manifest({{"version", "1"}, {"files", {site.entry("a.pak", "a")}}});
    // Worked out before the new install_dir is saved, since get_install_dir() follows that
    // setting.
    const std::filesystem::path blocker = get_install_dir().parent_path() / "a file";
    test::write_file(blocker, "in the way");
    save_launcher_config({{"install_dir", path_to_utf8(blocker / "Kestrune")}});
    check();
    const std::string text = "Impossible de créer le dossier du jeu " + path_to_utf8(blocker / "Kestrune" / "game") +
                             " : " + std::make_error_code(std::errc::not_a_directory).message();
    EXPECT_EQ(panel.last("status:"), text);
    EXPECT_EQ(panel.last("button:"), "Réessayer|#8a3145|enabled");
    EXPECT_EQ(panel.last("error:"), "Erreur|" + text);
    EXPECT_EQ(state.remote_data(), nullptr);
}

// None of these files exists, yet each still moves the progress on: one row of 10, seventy for the
// entries and one of 100 make 72.
TEST_F(StatusCheck, SeventyEntriesPostTruncatedProgress) {
    Json files = Json::array();
    for (int i = 0; i < 70; ++i) files.push_back({{"path", std::string("f").append(std::to_string(i))}, {"sha256", "00"}});
    site.set_manifest({{"files", files}});
    check();
    const auto progress = panel.only("progress:");
    ASSERT_EQ(progress.size(), 72u);
    // In floating point the product falls just short of 47 and is cut to 46, hence 56 where exact
    // arithmetic would give 57.
    EXPECT_EQ(progress[47], "56");  // entry 47: 10 + trunc(47 / 70 * 70)
    EXPECT_EQ(progress[70], "80");
    EXPECT_EQ(progress[71], "100");
}

// The file one level above the game folder has exactly the listed digest, so reading it would make
// the release look up to date. Needing an update shows that the entry counted as a mismatch. The
// executable is there so that the answer is update and not install.
TEST_F(StatusCheck, EntriesOutsideTheGameFolderCountWithoutBeingRead) {
    const std::string content = "secret";
    test::write_file(get_install_dir() / "outside.txt", content);
    install("Kestrune.exe", "exe");
    site.set_manifest({{"files", {{{"path", "../outside.txt"}, {"sha256", test::sha256_hex(content)}}}}});
    check();
    EXPECT_TRUE(state.needs_update());
    EXPECT_EQ(panel.last("button:"), "Mettre à jour|#f59e0b|enabled");
}

// The manifest names only game.zip, which is never in the folder, so there is no entry to compare
// on disk. What counts is whether the record from write_local_version() agrees with the manifest.
TEST_F(StatusCheck, ArchiveReleaseIsJudgedByTheLocalRecord) {
    install("Kestrune.exe", "exe");
    const Json manifest = {{"version", "3.0"}, {"launch", "Kestrune.exe"}, {"files", {{{"path", "game.zip"}, {"sha256", "x"}}}}};
    site.set_manifest(manifest);

    check();
    EXPECT_EQ(panel.last("button:"), "Mettre à jour|#f59e0b|enabled");  // no record yet

    write_local_version(manifest);
    test::RecordingReporter second;
    check_status(state, second);
    // An archive release has no steps per entry, so progress goes from 10 straight to 100.
    EXPECT_EQ(second.only("progress:"), (Calls{"10", "100"}));
    EXPECT_EQ(second.last("button:"), "Jouer|#00a8ff|enabled");

    // Record and manifest lose the key together and still agree, so the absent launch name alone
    // turns the answer back into an update.
    Json without_launch = manifest;
    without_launch.erase("launch");
    write_local_version(without_launch);
    site.set_manifest(without_launch);
    test::RecordingReporter third;
    check_status(state, third);
    EXPECT_EQ(third.last("button:"), "Mettre à jour|#f59e0b|enabled");
}

// Separates manifests that are merely sparse from malformed ones. An empty object or a launch path
// leading out of the game folder ends as not installed, while a wrong type anywhere ends in the
// retry button.
TEST_F(StatusCheck, OddManifests) {
    struct Case {
        const char* name;
        Json manifest;
        const char* button;
    };
    const Case cases[] = {
        {"empty object", Json::object(), "Installer|#19c37d|enabled"},
        {"a list", Json::array({1, 2}), "Réessayer|#8a3145|enabled"},
        {"launch not text", {{"launch", 5}}, "Réessayer|#8a3145|enabled"},
        {"files not a list", {{"files", "x"}}, "Réessayer|#8a3145|enabled"},
        {"entry not an object", {{"files", {"x"}}}, "Réessayer|#8a3145|enabled"},
        {"launch climbing out", {{"launch", "../../bin/sh"}}, "Installer|#19c37d|enabled"},
    };
    for (const auto& c : cases) {
        site.set_manifest(c.manifest);
        test::RecordingReporter fresh;
        check_status(state, fresh);
        EXPECT_EQ(fresh.last("button:"), c.button) << c.name;
    }
    // The last round named a launch file of its own. An empty manifest must bring the default name
    // back instead of leaving that one in the state.
    site.set_manifest(Json::object());
    check();
    EXPECT_EQ(state.launch_file(), "Kestrune.exe");
    EXPECT_EQ(panel.last("status:"), "L'application n'est pas installée.");
}

// An installed game that the site cannot vouch for right now: as the last run left it, with its record.
class InstalledOffline : public StatusCheck {
protected:
    // Installs a release of each kind as a successful run leaves it.
    void install_release(bool archive) {
        std::filesystem::remove_all(game());
        install("Kestrune.exe", "exe");
        Json files = Json::array({site.entry("Kestrune.exe", "exe")});
        if (archive) {
            files = Json::array({{{"path", "game.zip"}, {"url", site.server.url("/files/game.zip")}, {"sha256", "x"}}});
        } else {
            install("data/a.pak", "data");
            files.push_back(site.entry("data/a.pak", "data"));
        }
        record = {{"version", "1.4"}, {"launch", "Kestrune.exe"}, {"files", files}};
        write_local_version(record);
    }

    // Kept by the fixture as the JSON last passed to write_local_version().
    Json record;
};

TEST_F(InstalledOffline, AnIntactGameIsOfferedWithoutTheErrorBoxWhenTheSiteIsUnreachable) {
    for (const bool archive : {false, true}) {
        SCOPED_TRACE(archive ? "archive release" : "file-by-file release");
        install_release(archive);
        site.go_offline();
        test::RecordingReporter offline;
        check_status(state, offline);
        // No manifest is published in this test, so the 1.4 can only come from the local record.
        EXPECT_EQ(offline.last("status:"), "Impossible de vérifier les mises à jour. Version installée : 1.4");
        EXPECT_EQ(offline.last("button:"), "Jouer|#00a8ff|enabled");
        EXPECT_EQ(offline.calls().back(), "widgets:hidden");
        EXPECT_TRUE(offline.only("error:").empty());
        EXPECT_EQ(state.offline_launch(), "Kestrune.exe");
    }
}

// The same intact game is still offered, but here a server did answer, so its 404 is shown in the
// error box. An unreachable site gives the same button without the box.
TEST_F(InstalledOffline, ASiteThatAnswersWronglyStillShowsWhy) {
    install_release(false);
    set_site({site.server.url("/nowhere"), site.server.ca_file()});
    check();
    EXPECT_EQ(panel.last("button:"), "Jouer|#00a8ff|enabled");
    EXPECT_NE(panel.last("error:").find("404"), std::string::npos);
}

TEST_F(InstalledOffline, ADamagedOrUnrecordedGameGetsRetry) {
    const struct {
        const char* name;
        std::function<void()> harm;
    } cases[] = {
        {"a file changed", [&] { install("data/a.pak", "changed"); }},
        {"a file gone", [&] { std::filesystem::remove(game() / "data/a.pak"); }},
        {"the executable gone", [&] { std::filesystem::remove(game() / "Kestrune.exe"); }},
        {"no record", [&] { std::filesystem::remove(get_local_version_file()); }},
        {"a record that is not JSON", [&] { test::write_file(get_local_version_file(), "{"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Reinstalls in each round, so every case has exactly one kind of damage.
        install_release(false);
        c.harm();
        site.go_offline();
        test::RecordingReporter failed;
        check_status(state, failed);
        EXPECT_EQ(failed.last("status:"), "Impossible de vérifier les mises à jour.");
        EXPECT_EQ(failed.last("button:"), "Réessayer|#8a3145|enabled");
        // The site is merely unreachable, which gives no box for an intact game. With nothing left
        // to play, the error is shown once.
        EXPECT_EQ(failed.only("error:").size(), 1u);
        EXPECT_EQ(state.offline_launch(), std::nullopt);
    }
}

// recheck_status() returns false and reports no row when the fetch fails, so a repeated try does
// not disturb the offered game. Once it has a manifest it returns true, reports like a full check
// and clears the offline launch.
TEST_F(InstalledOffline, AQuietTryChangesNothingUntilItHasTheManifest) {
    install_release(false);
    site.go_offline();
    check();
    ASSERT_EQ(state.offline_launch(), "Kestrune.exe");

    test::RecordingReporter tried;
    EXPECT_FALSE(recheck_status(state, tried));
    EXPECT_TRUE(tried.calls().empty());
    EXPECT_EQ(state.remote_data(), nullptr);

    // The site answers again, with a newer release: the try goes on as a whole check.
    site.server.use_as_site();
    // The new digest differs from that of the installed "exe", so the resumed check must end in an
    // update.
    site.set_manifest({{"version", "1.5"}, {"files", {site.entry("Kestrune.exe", "new exe")}}});
    test::RecordingReporter back;
    EXPECT_TRUE(recheck_status(state, back));
    EXPECT_EQ(back.calls().front(), "status:Vérification des fichiers...");
    EXPECT_EQ(back.last("button:"), "Mettre à jour|#f59e0b|enabled");
    EXPECT_EQ(state.offline_launch(), std::nullopt);
}

}  // namespace
}  // namespace kestrune

