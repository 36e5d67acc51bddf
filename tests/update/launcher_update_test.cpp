#include "update/launcher_update.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "foundation/locations.h"
#include "platform/shell_shortcut.h"
#include "support/authenticode_fixtures.h"
#include "support/recording_reporter.h"
#include "support/release_fixture.h"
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
// HTTPS server, and a launcher 1.0.0 whose program folder has a space in its name, as on Windows.
template <class Base>
class SelfUpdateFixture : public Base {
public:
    SelfUpdateFixture() {
        setup.own_version = "1.0.0";
        setup.platform = "linux";
        setup.running_program = platform::launcher_executable();  // this test program, an ELF: no signature
        setup.program_dir = site.where.local() / "Programs" / "Kestrune Launcher";
        setup.download_dir = locations().launcher_update_dir;
        setup.attempts_file = launcher_update_attempts_file();
        setup.clock = [this] { return now; };
    }

    // Names launcher `version` at /files/<name> with `content`, whose digest the release gives as
    // `sha256` (the content's own by default).
    void name_launcher(const std::string& version, const std::string& name, const std::string& content,
                       std::optional<std::string> sha256 = std::nullopt) {
        name_launcher_at(version, site.publish(name, content), sha256.value_or(test::sha256_hex(content)));
    }
    void name_launcher_at(const std::string& version, const std::string& url, const std::string& sha256) {
        site.set_manifest({{"version", "1.4"},
                           {"files", {site.entry("Kestrune.exe", "exe")}},
                           {"launcher", {{"version", version}, {"linux", {{"url", url}, {"sha256", sha256}}}}}});
    }
    // A stand-in installer: writes its working folder and its arguments, one a line, to `ran`.
    std::string stand_in_installer() const {
        return "#!/bin/sh\n{ pwd; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > '" + ran.string() +
               ".partial' && mv '" + ran.string() + ".partial' '" + ran.string() + "'\n";
    }
    // The check, with what it wrote to standard output.
    std::string check(test::RecordingReporter& reporter) {
        testing::internal::CaptureStdout();
        check_status(state, reporter, {}, setup);
        return testing::internal::GetCapturedStdout();
    }
    std::string wait_for_installer() const {
        for (int attempt = 0; attempt < 500 && !fs::exists(ran); ++attempt)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return fs::exists(ran) ? test::read_file(ran) : "";
    }
    std::vector<std::string> downloaded() const {
        std::vector<std::string> names;
        if (fs::exists(setup.download_dir))
            for (const auto& entry : fs::directory_iterator(setup.download_dir))
                names.push_back(entry.path().filename().string());
        return names;
    }

    test::ReleaseSite site;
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

    EXPECT_EQ(lines_of(wait_for_installer()),
              (Lines{setup.download_dir.string(), "/S", "/RELAUNCH", "/D=" + setup.program_dir.string()}));
    const auto calls = panel.calls();
    ASSERT_GE(calls.size(), 7u);
    EXPECT_EQ(Lines(calls.begin(), calls.begin() + 6),
              (Lines{"status:Vérification des fichiers...", "progress:10", "status:Mise à jour du lanceur...",
                     "button:Vérification...|#2a3e72|disabled", "widgets:shown", "progress:0"}));
    EXPECT_EQ(calls[calls.size() - 2], "progress:100");
    EXPECT_EQ(calls.back(), "end") << "the game is not compared: the launcher ends";
    EXPECT_EQ(downloaded(), (Lines{"launcher-setup"}));
    EXPECT_EQ(output, "Launcher update to 1.1.0: started " + (setup.download_dir / "launcher-setup").string() + "\n");
    EXPECT_FALSE(launcher_update_due(setup.attempts_file, "1.1.0", now, setup.retry_interval))
        << "an installer that leaves the old launcher in place must not be started again at once";
}

TEST_F(LauncherSelfUpdate, RecheckGoesThroughItToo) {
    name_launcher("2", "launcher-2", stand_in_installer());
    testing::internal::CaptureStdout();
    EXPECT_TRUE(recheck_status(state, panel, {}, setup));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(lines_of(wait_for_installer()).size(), 4u);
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
    expect_refused(*this, "not a program", "Exec format error");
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

TEST_F(LauncherSelfUpdate, WaitsWhileARunWorks) {
    name_launcher("1.1.0", "launcher-1.1.0", stand_in_installer());
    ASSERT_TRUE(state.try_begin_run());
    check(panel);
    state.end_run();
    EXPECT_EQ(site.file_requests("launcher-1.1.0"), 0);
    EXPECT_EQ(panel.last("button:"), "Installer|#19c37d|enabled");
    EXPECT_TRUE(launcher_update_due(setup.attempts_file, "1.1.0", now, setup.retry_interval));
}

// The signer check, with Windows programs signed by two certificates. No program that passes it
// runs on Linux, so a pass shows as the start's own failure.
using LauncherSelfUpdateSigner = SelfUpdateFixture<test::AuthenticodeFixtureTest>;

TEST_F(LauncherSelfUpdateSigner, AnInstallerMustBeSignedLikeTheRunningLauncher) {
    const auto program = [](const char* name) { return test::read_file(test::authenticode_fixture(name)); };
    setup.running_program = test::authenticode_fixture("signed-a.exe");
    name_launcher("1.1", "signed-b", program("signed-b.exe"));
    expect_refused(*this, "another signer", "another certificate");
    name_launcher("1.2", "unsigned", program("unsigned.exe"));
    expect_refused(*this, "unsigned", "no signature");
    name_launcher("1.3", "signed-a", program("signed-a.exe"));
    expect_refused(*this, "same signer", "Exec format error");

    std::string broken = program("signed-a.exe");
    broken[program("unsigned.exe").size() - 10] ^= 0x55;  // in the image's last section, which the signature covers
    test::write_file(site.where.root / "broken.exe", broken);
    setup.running_program = site.where.root / "broken.exe";
    name_launcher("1.4", "signed-a-again", program("signed-a.exe"));
    expect_refused(*this, "own signature broken", "own signature");
}

}  // namespace
}  // namespace kestrune
