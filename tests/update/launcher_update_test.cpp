#include "update/launcher_update.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "foundation/json_file.h"
#include "foundation/locations.h"
#include "platform/paths.h"
#include "platform/shell_shortcut.h"
#include "support/authenticode_fixtures.h"
#include "support/env_guard.h"
#include "support/recording_reporter.h"
#include "support/release_fixture.h"
#include "support/studio_key.h"
#include "update/status_check.h"

namespace kestrune {
namespace {

using Json = nlohmann::ordered_json;
using Lines = std::vector<std::string>;
namespace fs = std::filesystem;

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

// A release of a game not installed here that names launcher `version` for Linux, served by a real
// HTTPS server and signed with the studio's key, and a launcher 1.0.0 built with that key whose
// program folder has a space in its name, as on Windows.
template <class Base>
class SelfUpdateFixture : public Base {
public:
    SelfUpdateFixture() {
        set_site({site.server.url(""), site.server.ca_file(), minisign_public_key_line(studio.key)});
        setup.own_version = "1.0.0";
        setup.platform = "linux";
        setup.running_program = platform::launcher_executable();  // this test program, an ELF: no signature
        setup.program_dir = site.where.local() / "Programs" / "Kestrune Launcher";
        setup.download_dir = locations().launcher_update_dir;
        setup.attempts_file = launcher_update_attempts_file();
        setup.clock = [this] { return now; };
        env.set("KESTRUNE_STAND_IN_REPORT", path_to_utf8(ran));
    }

    // Names launcher `version` at /files/<name> with `content`, whose digest the release gives as
    // `sha256` (the content's own by default).
    void name_launcher(const std::string& version, const std::string& name, const std::string& content,
                       std::optional<std::string> sha256 = std::nullopt) {
        name_launcher_at(version, site.publish(name, content), sha256.value_or(test::sha256_hex(content)));
    }
    void name_launcher_at(const std::string& version, const std::string& url, const std::string& sha256) {
        const Json manifest = {{"version", "1.4"},
                               {"files", {site.entry("Kestrune.exe", "exe")}},
                               {"launcher", {{"version", version}, {"linux", {{"url", url}, {"sha256", sha256}}}}}};
        site.set_manifest(manifest);
        site.set_signatures({studio.sign(manifest.dump(), test::StudioKey::comment_at(1000))});
    }
    // A stand-in installer, the tests' stand-in program: it reports how it was started to `ran`.
    static std::string stand_in_installer() {
        return test::read_file(test::binary_dir() / "stand_in_game" / "Kestrune.exe");
    }
    // The check, with what it wrote to standard output.
    std::string check(test::RecordingReporter& reporter) {
        testing::internal::CaptureStdout();
        check_status(state, reporter, {}, setup);
        return testing::internal::GetCapturedStdout();
    }
    // What the stand-in installer reported, once it has; an empty object when it did not run.
    Json wait_for_installer() const {
        // A started program can take seconds to come up on a loaded machine.
        for (int attempt = 0; attempt < 1500 && !fs::exists(ran); ++attempt)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return read_json_object(ran).value_or(Json::object());
    }
    // The /D= argument: the program folder with the platform's separators, unquoted.
    std::string folder_argument() const { return "/D=" + path_to_utf8(setup.program_dir.lexically_normal().make_preferred()); }
    std::vector<std::string> downloaded() const {
        std::vector<std::string> names;
        if (fs::exists(setup.download_dir))
            for (const auto& entry : fs::directory_iterator(setup.download_dir))
                names.push_back(entry.path().filename().string());
        return names;
    }

    test::EnvGuard env;
    test::ReleaseSite site;
    test::StudioKey studio{7};
    LauncherState state{"fr"};
    test::RecordingReporter panel;
    LauncherUpdateSetup setup;
    WallClock::time_point now = WallClock::time_point(std::chrono::hours(500000));
    fs::path ran = site.where.root / "installer-ran";
};

using LauncherSelfUpdate = SelfUpdateFixture<::testing::Test>;

TEST_F(LauncherSelfUpdate, StartsTheCheckedInstallerFromItsFolderWithTheSilentArgumentsAndEnds) {
    test::write_file(setup.download_dir / "planted.dll", "left by someone");
    name_launcher("1.1.0", "launcher-1.1.0", stand_in_installer());
    const std::string output = check(panel);

    const Json report = wait_for_installer();
    EXPECT_EQ(report.value("working_dir", ""), path_to_utf8(setup.download_dir));
    // The command line as the installer reads it: /D= last and unquoted, although it holds a space.
    EXPECT_EQ(report.value("command_line", ""), "/S /RELAUNCH " + folder_argument());
#ifndef _WIN32
    EXPECT_EQ(report["argument_list"], Json({"/S", "/RELAUNCH", folder_argument()}));
#endif
    const auto calls = panel.calls();
    ASSERT_GE(calls.size(), 7u);
    EXPECT_EQ(Lines(calls.begin(), calls.begin() + 6),
              (Lines{"status:Vérification des fichiers...", "progress:10", "status:Mise à jour du lanceur...",
                     "button:Vérification...|#2a3e72|disabled", "widgets:shown", "progress:0"}));
    EXPECT_EQ(calls[calls.size() - 2], "progress:100");
    EXPECT_EQ(calls.back(), "end") << "the game is not compared: the launcher ends";
#ifdef _WIN32
    const std::string installer = "launcher-setup.exe";
#else
    const std::string installer = "launcher-setup";
#endif
    EXPECT_EQ(downloaded(), (Lines{installer}));
    EXPECT_EQ(output, "Launcher update to 1.1.0: started " + path_to_utf8(setup.download_dir / installer) + "\n");
    EXPECT_FALSE(launcher_update_due(setup.attempts_file, "1.1.0", now, setup.retry_interval))
        << "an installer that leaves the old launcher in place must not be started again at once";
}

TEST_F(LauncherSelfUpdate, TheLauncherItBroughtClearsTheInstallerAway) {
    name_launcher("1.1.0", "launcher-1.1.0", stand_in_installer());
    check(panel);
    wait_for_installer();
    ASSERT_FALSE(downloaded().empty());

    setup.own_version = "1.1.0";  // the launcher the installer started again
    test::RecordingReporter next;
    check(next);
    EXPECT_EQ(downloaded(), Lines{});
    EXPECT_NE(next.calls().back(), "end");
}

TEST_F(LauncherSelfUpdate, RecheckGoesThroughItToo) {
    name_launcher("2", "launcher-2", stand_in_installer());
    testing::internal::CaptureStdout();
    EXPECT_TRUE(recheck_status(state, panel, {}, setup));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(wait_for_installer().value("command_line", ""), "/S /RELAUNCH " + folder_argument());
    EXPECT_EQ(panel.calls().back(), "end");
}

// After a refusal the check goes on and posts its own row, with one diagnostic line naming the
// reason; nothing is run, nothing is left in the download folder, and the launcher does not end.
template <class Fixture>
void expect_refused(Fixture& fixture, const char* name, const char* reason) {
    test::RecordingReporter reporter;
    const std::string output = fixture.check(reporter);
    const auto lines = lines_of(output);
    ASSERT_EQ(lines.size(), 1u) << name << ": " << output;
    EXPECT_EQ(lines[0].rfind("Launcher update to ", 0), 0u) << name << ": " << output;
    EXPECT_NE(lines[0].find(" failed: "), std::string::npos) << name << ": " << output;
    EXPECT_NE(lines[0].find(reason), std::string::npos) << name << ": " << output;
    EXPECT_EQ(reporter.last("status:"), "L'application n'est pas installée.") << name;
    EXPECT_EQ(reporter.last("button:"), "Installer|#19c37d|enabled") << name;
    EXPECT_EQ(reporter.only("end").size(), 0u) << name;
    EXPECT_TRUE(fixture.downloaded().empty()) << name;
    EXPECT_FALSE(fs::exists(fixture.ran)) << name;
}

TEST_F(LauncherSelfUpdate, FailuresLeaveTheCheckItsOwnRow) {
    int version = 1;
    const auto next_version = [&] { return "1." + std::to_string(version++); };
    name_launcher_at(next_version(), site.server.url("/files/none"), std::string(64, '0'));
    expect_refused(*this, "not found", "404");
    name_launcher(next_version(), "wrong-digest", stand_in_installer(), test::sha256_hex("another"));
    expect_refused(*this, "wrong digest", "SHA-256");
    name_launcher(next_version(), "not-a-program", "no program at all");
    expect_refused(*this, "not a program", "Cannot start");
    EXPECT_FALSE(launcher_update_due(setup.attempts_file, "1.3", now, setup.retry_interval)) << "each failure counts";
}

TEST_F(LauncherSelfUpdate, AVersionTriedIsNotTriedAgainWithinItsInterval) {
    name_launcher("1.1.0", "launcher-1.1.0", "fails to start");
    test::RecordingReporter first, second, third;
    check(first);
    EXPECT_EQ(site.file_requests("launcher-1.1.0"), 1);
    now += setup.retry_interval - std::chrono::seconds(1);
    check(second);
    EXPECT_EQ(site.file_requests("launcher-1.1.0"), 1);
    EXPECT_EQ(second.calls(),
              (Lines{"status:Vérification des fichiers...", "progress:10", "progress:80", "progress:100",
                     "status:L'application n'est pas installée.", "button:Installer|#19c37d|enabled", "widgets:shown"}))
        << "no launcher row at all";
    now += std::chrono::seconds(1);
    check(third);
    EXPECT_EQ(site.file_requests("launcher-1.1.0"), 2);

    name_launcher("1.2.0", "launcher-1.2.0", stand_in_installer());
    test::RecordingReporter newer;
    check(newer);
    EXPECT_EQ(site.file_requests("launcher-1.2.0"), 1);
    EXPECT_EQ(newer.calls().back(), "end");
}

TEST_F(LauncherSelfUpdate, NothingIsTakenWithoutAReleaseKeyOrASignedLauncher) {
    site.server.use_as_site();  // a launcher built without release keys; this test program is unsigned
    name_launcher("1.1.0", "launcher-1.1.0", stand_in_installer());
    const std::string output = check(panel);
    EXPECT_EQ(output,
              "Launcher update ignored: launcher 1.1.0 is not taken: no release key is built in and the running "
              "launcher carries no signature, so nothing vouches for its installer\n");
    EXPECT_EQ(site.file_requests("launcher-1.1.0"), 0);
    EXPECT_EQ(panel.last("status:"), "L'application n'est pas installée.") << "the check goes on";
    EXPECT_EQ(panel.last("button:"), "Installer|#19c37d|enabled");
    EXPECT_EQ(panel.only("end").size(), 0u);
    EXPECT_TRUE(downloaded().empty());
    EXPECT_TRUE(launcher_update_due(setup.attempts_file, "1.1.0", now, setup.retry_interval));
}

TEST_F(LauncherSelfUpdate, WaitsWhileARunWorks) {
    name_launcher("1.1.0", "launcher-1.1.0", stand_in_installer());
    ASSERT_TRUE(state.try_begin_run());
    check(panel);
    state.end_run();
    EXPECT_EQ(site.file_requests("launcher-1.1.0"), 0);
    EXPECT_EQ(panel.last("button:"), "Installer|#19c37d|enabled");
    EXPECT_TRUE(launcher_update_due(setup.attempts_file, "1.1.0", now, setup.retry_interval));
}

// The signer check, with Windows programs signed by two certificates. On Linux no program that
// passes it can run, so a pass shows there as the start's own failure.
using LauncherSelfUpdateSigner = SelfUpdateFixture<test::AuthenticodeFixtureTest>;

TEST_F(LauncherSelfUpdateSigner, AnInstallerMustBeSignedLikeTheRunningLauncher) {
    const auto program = [](const char* name) { return test::read_file(test::authenticode_fixture(name)); };
    setup.running_program = test::authenticode_fixture("signed-a.exe");
    name_launcher("1.1", "signed-b", program("signed-b.exe"));
    expect_refused(*this, "another signer", "another certificate");
    name_launcher("1.2", "unsigned", program("unsigned.exe"));
    expect_refused(*this, "unsigned", "no signature");
    name_launcher("1.3", "signed-a", program("signed-a.exe"));
#ifdef _WIN32
    test::RecordingReporter reporter;
    check(reporter);
    EXPECT_EQ(reporter.calls().back(), "end") << "same signer";
    // The program started holds its file until it has ended; the next try clears the folder.
    std::error_code held;
    for (int attempt = 0; attempt < 1000 && (fs::remove_all(setup.download_dir, held), held); ++attempt)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
#else
    expect_refused(*this, "same signer", "Exec format error");
#endif

    std::string broken = program("signed-a.exe");
    broken[program("unsigned.exe").size() - 10] ^= 0x55;  // in the image's last section, which the signature covers
    test::write_file(site.where.root / "broken.exe", broken);
    setup.running_program = site.where.root / "broken.exe";
    name_launcher("1.4", "signed-a-again", program("signed-a.exe"));
    expect_refused(*this, "own signature broken", "own signature");

    // Without release keys, the running launcher's signature alone vouches for the installer.
    site.server.use_as_site();
    setup.running_program = test::authenticode_fixture("signed-a.exe");
    name_launcher("1.5", "signed-b-unsigned-release", program("signed-b.exe"));
    expect_refused(*this, "another signer, no release keys", "another certificate");
}

}  // namespace
}  // namespace kestrune
