/*
 * Drives the real launcher window by mouse clicks against a release served over local HTTPS, and
 * reads the results from its labels, the disk and the site's request counts. A check fetches the
 * manifest and sets the status and button; a click then opens a dialog, starts an install or
 * update run, or launches the game, depending on the state. Checks and runs work in the background
 * and post their rows to the window, so tests wait for a text instead of reading it at once.
 * Dialog answers have to be queued before the action that opens the dialogs, because a click
 * returns only after they are closed.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include "foundation/json_file.h"
#include "foundation/locations.h"
#include "foundation/settings.h"
#include "integration/desktop_shortcut.h"
#include "platform/paths.h"
#include "platform/user_folders.h"
#include "support/env_guard.h"
#include "support/https_server.h"
#include "support/modal_driver.h"
#include "support/release_fixture.h"
#include "support/studio_key.h"
#include "support/test_paths.h"
#include "support/window_timings.h"
#include "update/manifest.h"
#include "window/kestrune_launcher.h"
#include "window/launcher_panel.h"

namespace kestrune {
namespace {

using Json = nlohmann::ordered_json;

// The main window against a release served over HTTPS, in French, with the desktop in a temporary
// folder and the stand-in game as the release's executable.
class MainButton : public ::testing::Test {
protected:
    // The environment is set before the window is created, so that the language and folders it
    // finds are already the test's own. APPDATA matters on Windows, XDG_CONFIG_HOME and HOME on
    // Linux.
    MainButton() {
        env.set("LC_ALL", "fr_FR.UTF-8");
        env.set("APPDATA", path_to_utf8(site.where.roaming()));
        env.set("XDG_CONFIG_HOME", path_to_utf8(site.where.root.path() / "config"));
        env.set("HOME", path_to_utf8(site.where.root.path() / "home"));
        // These must be the bytes of a program that really runs: the release serves them, the
        // install writes them to disk and Play starts the result.
        game_binary = test::read_file(test::binary_dir() / "stand_in_game" / "Kestrune.exe");
        site.set_manifest(
            {{"version", "1.0"}, {"launch", "Kestrune.exe"}, {"files", {site.entry("Kestrune.exe", game_binary)}}});
        window = std::make_unique<KestruneLauncher>(test::window_without_network());
        window->show();
    }
    ~MainButton() override {
        // Workers hold the state, not the window; wait for them before the window goes.
        test::wait_until([&] { return !window->state()->run_in_progress(); });
    }

    std::string status() { return window->panel().status_label->text().toStdString(); }
    std::string button() { return window->panel().start_button->text().toStdString(); }
    bool button_enabled() { return window->panel().start_button->isEnabled(); }
    // Waits for the text alone and says nothing about the button. It suits a failed run, where an
    // error box follows the row.
    bool wait_for_status(const std::string& text) {
        return test::wait_until([&] { return status() == text; }, 15000);
    }
    // As the player clicks it: a disabled or hidden button takes no click, and the connection counts.
    void click() { QTest::mouseClick(window->panel().start_button, Qt::LeftButton); }
    // The row's button follows its status text in the same posted sequence, so a finished step
    // is the text shown with the button enabled again.
    bool wait_for_idle(const std::string& text) {
        // Pairs the text with an enabled button, so a status that looks right while work is still
        // going on does not pass.
        return test::wait_until([&] { return status() == text && button_enabled(); }, 15000);
    }
    // ASSERT_TRUE inside a helper returns from the helper only. The test is marked as failed, but
    // its next lines still run.
    void check_and_wait(const std::string& expected_status) {
        window->start_check_thread();
        ASSERT_TRUE(wait_for_idle(expected_status)) << status();
    }

    // Installs the release through the player's clicks, as a first start does.
    void install_by_clicks() {
        // Needs a site that answers and a folder without the game, because it expects the "not
        // installed" row first. It ends with an installed 1.0 and its local record.
        check_and_wait("L'application n'est pas installée.");
        test::answer_dialogs({"continue_button"}, &seen);
        click();
        ASSERT_TRUE(wait_for_idle("L'application est à jour : 1.0")) << status();
        // Forgets the location dialog, so that a test's own count of dialogs starts at zero.
        seen.clear();
    }
    // A new window, as at the next start of the launcher.
    void reopen(WindowTimings timings = test::window_without_network()) {
        // The new window is built before the assignment destroys the old one, so both exist for a
        // moment.
        window = std::make_unique<KestruneLauncher>(timings);
        window->show();
    }
    // A report that is absent or only half written does not parse and counts as not launched yet,
    // so this can be polled.
    bool launch_reported() { return read_json_object(get_game_dir() / "launch_report.json").has_value(); }

    // Members are destroyed in reverse order, so the window goes before the site it talks to and
    // before the environment guard.
    test::EnvGuard env;
    test::ReleaseSite site;
    std::string game_binary;
    std::unique_ptr<KestruneLauncher> window;
    std::vector<test::SeenDialog> seen;
};

TEST_F(MainButton, WithoutAManifestAClickStartsACheck) {
    // An empty object is held here, not a null pointer. The click must still treat it as nothing
    // to install from and fetch the manifest.
    window->state()->set_remote_data(std::make_shared<const Json>(Json::object()));
    window->panel().set_button("Réessayer", "#8a3145", true);  // a row that takes a click
    click();
    ASSERT_TRUE(wait_for_idle("L'application n'est pas installée."));
    // The single request belongs to the click: showing the window with these timings asks the site
    // for nothing.
    EXPECT_EQ(site.manifest_requests(), 1);
    EXPECT_EQ(button(), "Installer");
    EXPECT_TRUE(button_enabled());
}

TEST_F(MainButton, NotInstalledClosingTheLocationDialogChangesNothing) {
    check_and_wait("L'application n'est pas installée.");
    test::answer_dialogs({"close"}, &seen);
    click();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].title, "Installation de Kestrune");
    EXPECT_EQ(button(), "Installer");
    EXPECT_TRUE(button_enabled());
    // Closing the dialog is a refusal, so neither the button nor the disk may change.
    EXPECT_FALSE(std::filesystem::exists(get_game_dir() / "Kestrune.exe"));
}

TEST_F(MainButton, InstallIntoTheSavedFolderThenPlay) {
    check_and_wait("L'application n'est pas installée.");
    test::answer_dialogs({"continue_button"}, &seen);
    click();
    // Read directly after the click, without waiting: the button has to be disabled as soon as the
    // run starts, or a second click could get in.
    EXPECT_FALSE(button_enabled());
    ASSERT_TRUE(wait_for_idle("L'application est à jour : 1.0"));
    EXPECT_EQ(button(), "Jouer");
    EXPECT_FALSE(std::filesystem::exists(locations().config_file));  // same folder: nothing saved
    EXPECT_TRUE(std::filesystem::exists(desktop_shortcut_path(*window->state())));

    // Set in the launcher's own environment, so that the report can tell whether the game
    // inherited it; the test expects that it did not.
    env.set("KESTRUNE_DISPLAY_MODE", "windowed");
    click();  // play
    const auto report = get_game_dir() / "launch_report.json";
    // The game may be writing it still when it appears: read until it is whole.
    // A started program can take seconds to come up on a loaded machine.
    ASSERT_TRUE(test::wait_until([&] { return read_json_object(report).has_value(); }, 15000));
    const auto launched = read_json_object(report);
    ASSERT_TRUE(launched);
    EXPECT_EQ((*launched)["language"], "fr");
    EXPECT_EQ((*launched)["display_mode_inherited"], false);
    EXPECT_EQ((*launched)["working_dir"], path_to_utf8(get_game_dir()));
    EXPECT_EQ((*launched)["profile"], Json({{"language", "fr"}}));
    // The window hides once the game has been started.
    EXPECT_TRUE(test::wait_until([&] { return !window->isVisible(); }));
}

TEST_F(MainButton, PlayWithTheGameGoneRaisesAndLeavesTheWindowOpen) {
    check_and_wait("L'application n'est pas installée.");
    test::answer_dialogs({"continue_button"}, &seen);
    click();
    ASSERT_TRUE(wait_for_idle("L'application est à jour : 1.0"));
    // Removed after the check, so the row still offers Play and the click goes as far as the
    // launch before the file is missed.
    std::filesystem::remove(get_game_dir() / "Kestrune.exe");
    // Capturing has to surround the click, since the message is written while the click is being
    // handled. It relies on the LauncherApplication created in this program's main().
    testing::internal::CaptureStderr();
    click();  // the error meets the application's guard, which writes it out
    const std::string written = testing::internal::GetCapturedStderr();
    EXPECT_NE(written.find("Fichier introuvable : " + path_to_utf8(get_game_dir() / "Kestrune.exe") + "\n"),
              std::string::npos)
        << written;
    // Leaves time for a delayed close to happen, so that the visible window means it really
    // stayed.
    QTest::qWait(60);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(status(), "L'application est à jour : 1.0");
}

TEST_F(MainButton, AnotherFolderMovesTheOldOneWhenAsked) {
    check_and_wait("L'application n'est pas installée.");  // the check made the old game folder
    // A file that no release contains: finding it in the new place later proves that the old
    // folder was moved and not just installed afresh.
    test::write_file(get_game_dir() / "saves/slot1", "progress");
    const auto chosen = site.where.root.path() / "elsewhere";
    // Stands in for the folder picker. The launcher adds its own "Kestrune" folder below the
    // returned path, so "elsewhere" becomes "elsewhere/Kestrune".
    window->choose_folder = [&](QWidget*, const std::string&) {
        return std::optional<std::string>(path_to_utf8(chosen));
    };
    test::answer_dialogs({"other_folder_button", "confirm_button"}, &seen);
    click();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].title, "Déplacer l’installation");
    // The click does not return to the event loop after its dialogs, so this still shows the row
    // set by the folder change, before the run's own rows replace it.
    EXPECT_EQ(status(), "Dossier d'installation modifié. Vérification nécessaire.");
    EXPECT_EQ(button(), "Vérifier");
    EXPECT_FALSE(button_enabled());  // the run has started
    ASSERT_TRUE(wait_for_idle("L'application est à jour : 1.0"));
    EXPECT_EQ(get_install_dir(), chosen / "Kestrune");
    EXPECT_EQ(test::read_file(get_game_dir() / "saves/slot1"), "progress");
    EXPECT_FALSE(std::filesystem::exists(locations().default_install_dir));
}

TEST_F(MainButton, AnotherFolderWithoutMovingLeavesTheOldOne) {
    check_and_wait("L'application n'est pas installée.");
    // Remembered before the click, because get_game_dir() answers with the new folder afterwards.
    const auto old_game = get_game_dir();
    const auto chosen = site.where.root.path() / "elsewhere";
    window->choose_folder = [&](QWidget*, const std::string&) {
        return std::optional<std::string>(path_to_utf8(chosen));
    };
    // Cancelling the second dialog refuses only the move. The new folder is still taken and the
    // release is installed there.
    test::answer_dialogs({"other_folder_button", "cancel_button"}, &seen);
    click();
    ASSERT_TRUE(wait_for_idle("L'application est à jour : 1.0"));
    EXPECT_TRUE(std::filesystem::is_directory(old_game));
    EXPECT_TRUE(std::filesystem::exists(chosen / "Kestrune/game/Kestrune.exe"));
    const Json saved = *read_json_object(locations().config_file);
    // Compares the whole file: choosing a folder stores the language beside it and nothing else.
    EXPECT_EQ(saved, Json({{"install_dir", path_to_utf8(chosen / "Kestrune")}, {"language", "fr"}}));
}

TEST_F(MainButton, AFailedMoveKeepsTheOldFolderAndStillInstalls) {
    check_and_wait("L'application n'est pas installée.");
    // A folder inside the current one cannot receive it.
    const auto inside = locations().default_install_dir / "sub";
    window->choose_folder = [&](QWidget*, const std::string&) {
        return std::optional<std::string>(path_to_utf8(inside));
    };
    // Three answers: pick another folder, agree to move, then dismiss the error that the failed
    // move raises.
    test::answer_dialogs({"other_folder_button", "confirm_button", "confirm_button"}, &seen);
    click();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[2].title, "Erreur");
    EXPECT_NE(seen[2].text.find("Impossible de déplacer l'installation :\n\n"), std::string::npos) << seen[2].text;
    // Nothing may be saved after a failed move, otherwise the next start would look in a folder
    // that never received the game. The run goes on in the old folder.
    EXPECT_FALSE(std::filesystem::exists(locations().config_file));
    ASSERT_TRUE(wait_for_idle("L'application est à jour : 1.0"));
    EXPECT_TRUE(std::filesystem::exists(locations().default_install_dir / "game/Kestrune.exe"));
}

TEST_F(MainButton, UpdateAvailableRunsAtOnceAndTheRunRowsReachThePanel) {
    check_and_wait("L'application n'est pas installée.");
    test::answer_dialogs({"continue_button"}, &seen);
    click();
    ASSERT_TRUE(wait_for_idle("L'application est à jour : 1.0"));
    // The executable is the same as in 1.0, so data.pak is what makes the installed game out of
    // date.
    site.set_manifest({{"version", "1.1"},
                       {"launch", "Kestrune.exe"},
                       {"files", {site.entry("Kestrune.exe", game_binary), site.entry("data.pak", "new data")}}});
    check_and_wait("Mise à jour disponible : 1.1");
    EXPECT_TRUE(test::wait_until([&] { return button() == "Mettre à jour"; }));
    click();  // no dialog: straight to the run
    ASSERT_TRUE(wait_for_idle("L'application est à jour : 1.1"));
    // The one dialog is the location question of the first install; the update added none.
    EXPECT_TRUE(seen.size() == 1u);
    EXPECT_EQ(window->panel().progress->value(), 100);
    EXPECT_FALSE(window->panel().progress->isVisible());
}

TEST_F(MainButton, RunFailureShowsTheErrorBoxAndRetryFollowsTheFields) {
    // The address leads to a file the site does not have, so the check succeeds and only the
    // download fails, with a 404.
    site.set_manifest({{"version", "2"},
                       {"files", {{{"path", "a.pak"}, {"url", site.server.url("/files/none")}, {"sha256", "00"}}}}});
    check_and_wait("L'application n'est pas installée.");
    // The second answer is queued now for the error box, which opens later, while the test is
    // waiting and not during the click.
    test::answer_dialogs({"continue_button", "close"}, &seen);
    click();
    ASSERT_TRUE(wait_for_status("Erreur pendant la mise à jour."));
    ASSERT_TRUE(test::wait_until([&] { return seen.size() == 2u; }));
    EXPECT_EQ(seen[1].title, "Erreur");
    EXPECT_NE(seen[1].text.find("404"), std::string::npos);
    EXPECT_EQ(button(), "Réessayer");
    EXPECT_TRUE(button_enabled());
}

TEST_F(MainButton, AClickWhileARunWorksStartsNothing) {
    check_and_wait("L'application n'est pas installée.");
    // Takes the run flag without any worker behind it, so the state stays busy for as long as the
    // test needs.
    ASSERT_TRUE(window->state()->try_begin_run());  // a run started before a language change
    // Enables the button by hand, since a disabled one would swallow the click and the busy state
    // would never be met.
    window->panel().set_button("Installer", "#19c37d", true);
    test::answer_dialogs({"confirm_button"}, &seen);
    click();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_NE(seen[0].text.find("en cours"), std::string::npos);
    // The one request is from the check above; the refused click made no other.
    EXPECT_EQ(site.manifest_requests(), 1);
    // Gives the flag back. Without this the fixture's destructor would wait for a run that never
    // ends, until its time limit.
    window->state()->end_run();
}

TEST_F(MainButton, UninstallRemovesTheGameButKeepsTheSettings) {
    check_and_wait("L'application n'est pas installée.");
    test::answer_dialogs({"continue_button"}, &seen);
    click();
    ASSERT_TRUE(wait_for_idle("L'application est à jour : 1.0"));
    // Installing into the default folder saves no settings. Changing the language and back writes
    // the file, so there is something to compare after the uninstall.
    window->set_language("en");
    window->set_language("fr");
    const std::string settings = test::read_file(locations().config_file);

    test::answer_dialogs({"cancel_button"}, &seen);
    window->uninstall_game();
    EXPECT_TRUE(std::filesystem::exists(get_game_dir() / "Kestrune.exe"));

    // The first answer confirms the removal and the second dismisses the closing dialog. The list
    // still holds earlier dialogs, hence seen.back().
    test::answer_dialogs({"confirm_button", "cancel_button"}, &seen);
    window->uninstall_game();
    EXPECT_EQ(seen.back().title, "Désinstallation terminée");
    EXPECT_FALSE(std::filesystem::exists(get_install_dir()));
    EXPECT_FALSE(std::filesystem::exists(desktop_shortcut_path(*window->state())));
    EXPECT_EQ(test::read_file(locations().config_file), settings);
    EXPECT_EQ(status(), "L'application n'est pas installée.");
    EXPECT_EQ(button(), "Installer");
    EXPECT_FALSE(window->state()->is_installed());

    // A manifest is still held: the next click asks for the folder and installs again.
    test::answer_dialogs({"continue_button"}, &seen);
    click();
    ASSERT_TRUE(wait_for_idle("L'application est à jour : 1.0"));
}

TEST_F(MainButton, UninstallFailureShowsTheDangerDialog) {
    check_and_wait("L'application n'est pas installée.");
    // A plain file in place of the install folder makes the removal fail.
    std::filesystem::remove_all(get_install_dir());
    test::write_file(get_install_dir(), "a file where the folder should be");
    // The check found no game and left this false. It is set to true so that the last line can
    // show a failed uninstall does not clear it.
    window->state()->set_is_installed(true);
    test::answer_dialogs({"confirm_button", "cancel_button"}, &seen);
    window->uninstall_game();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].title, "Erreur");
    EXPECT_NE(seen[1].text.find("Impossible de désinstaller Kestrune :\n\n"), std::string::npos) << seen[1].text;
    EXPECT_TRUE(window->state()->is_installed());
}

// The row for a failed check over an intact game. The version is the one in the local record, not
// one from the site.
constexpr const char* kOffline = "Impossible de vérifier les mises à jour. Version installée : 1.0";

TEST_F(MainButton, OfflineTheInstalledGameOfEitherKindPlaysWithoutAnErrorBox) {
    for (const bool archive : {false, true}) {
        SCOPED_TRACE(archive ? "archive release" : "file-by-file release");
        // The previous round left the site offline, and the install needs it to answer again.
        site.server.use_as_site();
        std::filesystem::remove_all(get_game_dir());
        if (archive) {
            // As an archive install leaves it: the game's files and the record naming the archive.
            test::write_file(get_game_dir() / "Kestrune.exe", game_binary);
            write_local_version({{"version", "1.0"},
                                 {"launch", "Kestrune.exe"},
                                 {"files", {{{"path", "game.zip"}, {"url", site.server.url("/files/game.zip")}, {"sha256", "x"}}}}});
        } else {
            install_by_clicks();
        }
        // Taken offline before the new window starts its check, so that window has only the files
        // and record on disk to go by.
        site.go_offline();
        reopen();
        window->start_check_thread();
        ASSERT_TRUE(wait_for_idle(kOffline)) << status();
        EXPECT_EQ(button(), "Jouer");
        EXPECT_EQ(window->panel().start_button->palette().button().color().name().toStdString(), "#00a8ff");
        // A box opened late would appear within this wait; checking at once could miss it.
        QTest::qWait(200);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);  // offline is no error to dismiss

        env.set("KESTRUNE_DISPLAY_MODE", "windowed");
        click();
        ASSERT_TRUE(test::wait_until([&] { return launch_reported(); }, 15000));
        EXPECT_TRUE(test::wait_until([&] { return !window->isVisible(); }));
        std::filesystem::remove(get_game_dir() / "launch_report.json");
    }
}

TEST_F(MainButton, OfflineASiteAnsweringWithAnErrorShowsTheBoxAndStillOffersPlay) {
    install_by_clicks();
    // A second server takes the site's place and answers 500 for the manifest. It is reachable,
    // and that is what separates this case from being offline.
    test::HttpsServer broken;
    broken.routes().Get("/launcher/version.json", [](const httplib::Request&, httplib::Response& res) { res.status = 500; });
    broken.start();
    broken.use_as_site();
    test::answer_dialogs({"close"}, &seen);
    window->start_check_thread();
    // The install helper emptied the list, so the single dialog is the error box of this check.
    ASSERT_TRUE(test::wait_until([&] { return seen.size() == 1u; }));
    EXPECT_EQ(seen[0].title, "Erreur");
    EXPECT_NE(seen[0].text.find("500"), std::string::npos) << seen[0].text;
    EXPECT_EQ(status(), kOffline);
    EXPECT_EQ(button(), "Jouer");
    EXPECT_TRUE(button_enabled());
}

TEST_F(MainButton, OfflineADamagedGameGetsRetry) {
    install_by_clicks();
    // The file is still there but no longer has the recorded digest, so its presence alone must
    // not be enough to offer Play.
    test::write_file(get_game_dir() / "Kestrune.exe", "damaged");
    site.go_offline();
    test::answer_dialogs({"close"}, &seen);
    window->start_check_thread();
    ASSERT_TRUE(wait_for_idle("Impossible de vérifier les mises à jour.")) << status();
    EXPECT_EQ(button(), "Réessayer");
    ASSERT_TRUE(test::wait_until([&] { return seen.size() == 1u; }));
}

TEST_F(MainButton, OfflineTheSiteComingBackTurnsThePlayRowIntoUpdate) {
    install_by_clicks();
    site.go_offline();
    WindowTimings timings = test::window_without_network();
    // Shortens the pause between quiet tries; at 300 ms, the 700 ms wait below leaves room for
    // about two of them.
    timings.offline_recheck_ms = 300;
    reopen(timings);
    window->start_check_thread();
    ASSERT_TRUE(wait_for_idle(kOffline)) << status();
    QTest::qWait(700);  // tries that fail change nothing
    EXPECT_EQ(status(), kOffline);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    // Published before the site comes back, so the first try that succeeds finds 1.1 and not the
    // old 1.0. The changed bytes give a digest that the installed file lacks.
    site.set_manifest({{"version", "1.1"}, {"launch", "Kestrune.exe"}, {"files", {site.entry("Kestrune.exe", game_binary + "v1.1")}}});
    site.server.use_as_site();
    // No check is started by hand here: the window's own repeated try has to notice the site.
    ASSERT_TRUE(wait_for_idle("Mise à jour disponible : 1.1")) << status();
    EXPECT_EQ(button(), "Mettre à jour");
}

TEST_F(MainButton, ACheckEndingDuringARunLeavesTheButtonDisabled) {
    check_and_wait("L'application n'est pas installée.");
    site.delay("Kestrune.exe", std::chrono::milliseconds(3000));  // longer than the check takes, also under Wine
    test::answer_dialogs({"continue_button"}, &seen);
    click();
    // The second check must begin while the run holds the flag, otherwise the test would not cover
    // the overlap.
    ASSERT_TRUE(test::wait_until([&] { return window->state()->run_in_progress(); }));
    window->start_check_thread();  // as a language change does
    // The second request and the "Installer" text show that the check has finished and written its
    // row during the delayed download.
    ASSERT_TRUE(test::wait_until([&] { return site.manifest_requests() == 2 && button() == "Installer"; }));
    QTest::qWait(50);
    // The check may change the button's text, but enabling it is left to the end of the run, as
    // the next wait confirms.
    EXPECT_FALSE(button_enabled());
    ASSERT_TRUE(wait_for_idle("L'application est à jour : 1.0")) << status();
}

TEST_F(MainButton, ANewerLauncherIsInstalledBeforeTheGameAndTheWindowCloses) {
    const auto report = site.where.root.path() / "installer-ran.json";
    env.set("KESTRUNE_STAND_IN_REPORT", path_to_utf8(report));
    Json manifest = {{"version", "1.0"}, {"launch", "Kestrune.exe"}, {"files", {site.entry("Kestrune.exe", game_binary)}}};
    // The version is far above the launcher's own. Both platforms are listed, so the test finds an
    // installer wherever it runs.
    manifest["launcher"] = {{"version", "999.0"},
                            {"linux", {{"url", site.publish("setup", game_binary)}, {"sha256", test::sha256_hex(game_binary)}}},
                            {"windows", {{"url", site.publish("setup.exe", game_binary)}, {"sha256", test::sha256_hex(game_binary)}}}};
    // A launcher takes its own update only from a release its studio signed (or when it is signed itself).
    const test::StudioKey studio{7};
    // Adds the public half of the studio key to the site settings, so the signature made below can
    // be verified.
    set_site({site.server.url(""), site.server.ca_file(), minisign_public_key_line(studio.key)});
    site.set_manifest(manifest);
    // The signature covers the text of manifest.dump(), so every change to the manifest has to
    // come before this line.
    site.set_signatures({studio.sign(manifest.dump(), test::StudioKey::comment_at(1000))});
    window->start_check_thread();
    ASSERT_TRUE(test::wait_until([&] { return !window->isVisible(); }, 15000)) << status();
    // The launcher's row stays until the process ends: the game was not compared.
    EXPECT_EQ(status(), "Mise à jour du lanceur...");
    EXPECT_EQ(button(), "Vérification...");
    EXPECT_FALSE(button_enabled());
    ASSERT_TRUE(test::wait_until([&] { return read_json_object(report).has_value(); }, 15000));
    const std::string folder = path_to_utf8(platform::executable_dir().lexically_normal().make_preferred());
    // The installer is pointed at the folder of the running program, written with the platform's
    // own separators.
    EXPECT_EQ((*read_json_object(report))["command_line"], "/S /RELAUNCH /D=" + folder);
    // The installer has the same bytes but is published under other names, so zero requests for
    // this name means the game itself was never fetched.
    EXPECT_EQ(site.file_requests("Kestrune.exe"), 0);
}

}  // namespace
}  // namespace kestrune
