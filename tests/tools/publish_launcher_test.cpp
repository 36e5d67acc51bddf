// kestrune-publish --launcher-version --launcher-installer: in every mode each installer lands in the
// release, and the manifest's launcher member names it by its address and digest, signed with the
// rest; what cannot be published is refused before anything is written.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <sstream>

#include "platform/paths.h"
#include "publish_runner.h"
#include "signing_keys.h"
#include "support/authenticode_fixtures.h"
#include "support/temp_dir.h"
#include "transfer/hashing.h"
#include "update/manifest.h"

namespace kestrune::test {
namespace {

namespace fs = std::filesystem;

// Every run gets it as --base-url. It has no slash at the end, so the tests put "/" before each
// path they expect after it.
const std::string launcher_site = "https://kestrune.example";
// The three spaces matter: on disk and in the program's output the name stays as it is, while in a
// URL each space must become %20.
const std::string windows_installer = "Kestrune Launcher Setup 1.10.0.exe";

// One way of publishing. `options` go in before the launcher flags, and `into` decides both how
// the arguments end and where the test looks for the manifest and the files.
struct LauncherMode {
    const char* name;
    std::vector<std::string> options;
    // Apart from `options`, because --into takes the path of a temporary folder that does not
    // exist yet when the test parameters are written down.
    bool into = false;
};

// GoogleTest finds this by argument-dependent lookup and shows the mode's name in a failure. It
// has to stay in the namespace of the type to be found.
void PrintTo(const LauncherMode& mode, std::ostream* out) { *out << mode.name; }

// A build, and an installer for each platform whose bytes differ.
class LauncherUpdateRelease : public ::testing::Test {
protected:
    // Must stay the first member: the paths below are initialised from it, and members are
    // initialised in the order they are declared.
    TempDir temp;
    fs::path build = temp / "build";
    fs::path installers = temp / "installers";
    fs::path output = temp / "out";

    // Different contents mean different digests, so an installer published under the wrong
    // platform fails the digest checks.
    void SetUp() override {
        make_game_build(build);
        write_file(installers / windows_installer, "MZ" + varied_bytes(70000, 7));
        write_file(installers / "kestrune-launcher", "#!/bin/sh\n" + varied_bytes(3000, 8));
    }

    // Each value is one PLATFORM=FILE argument, spaces in the path included. Linux comes first
    // here, but the tests look entries up by platform and do not depend on the order.
    std::vector<std::string> launcher_flags() const {
        return {"--launcher-version",   "1.10.0",
                "--launcher-installer", "linux=" + path_to_utf8(installers / "kestrune-launcher"),
                "--launcher-installer", "windows=" + path_to_utf8(installers / windows_installer)};
    }

    // The arguments of a run in `mode`, launcher flags included; with --into, `output` is the site.
    std::vector<std::string> arguments(const LauncherMode& mode) const {
        // The options come first and the folders last: --into leaves only the build as a plain
        // argument, the other modes end with the build and then the output.
        std::vector<std::string> all{"--game-version", "1.4.2", "--base-url", launcher_site};
        all.insert(all.end(), mode.options.begin(), mode.options.end());
        const std::vector<std::string> flags = launcher_flags();
        all.insert(all.end(), flags.begin(), flags.end());
        if (mode.into) {
            // A run with --into refuses a site that is not a folder, so it is made here. An
            // existing one is no error, which lets a test ask for the arguments twice and publish
            // again into the same site.
            fs::create_directories(output);
            all.insert(all.end(), {"--into", path_to_utf8(output), path_to_utf8(build)});
        } else {
            all.insert(all.end(), {path_to_utf8(build), path_to_utf8(output)});
        }
        return all;
    }
};

// WithParamInterface adds only GetParam() to the fixture, which already is a Test. The tests
// written with TEST_F use the base class and run once, without a mode.
class LauncherUpdateModes : public LauncherUpdateRelease, public ::testing::WithParamInterface<LauncherMode> {};

TEST_P(LauncherUpdateModes, EachInstallerIsPublishedWithItsAddressAndDigest) {
    const LauncherMode& mode = GetParam();
    const ProgramResult result = run_publish(arguments(mode));
    ASSERT_EQ(result.exit_code, 0) << result.err;

    // With --into the manifest that players read lies under launcher/ in the site, otherwise at
    // the top of the output folder.
    const fs::path manifest_file = mode.into ? output / "launcher/version.json" : output / "version.json";
    const Json manifest = Json::parse(read_file(manifest_file));
    // Fatal, because operator[] on a const Json must not be given a key that is missing.
    ASSERT_TRUE(manifest.contains("launcher")) << manifest.dump(2);
    const Json& launcher = manifest["launcher"];
    // Exactly version, windows and linux: a further member would fail here.
    EXPECT_EQ(launcher.size(), 3u);
    EXPECT_EQ(launcher.value("version", ""), "1.10.0");
    // The game's files are published as without the flags.
    EXPECT_EQ(manifest_version_text(manifest), "1.4.2");
    EXPECT_FALSE(manifest_files(manifest).empty());

    const fs::path files = mode.into ? output / "launcher/releases/1.4.2/files" : output / "files";
    const std::string files_url = mode.into ? launcher_site + "/launcher/releases/1.4.2/files/" : launcher_site + "/";
    struct Expected {
        // `name` is the file name on disk, `encoded` the same name as its URL must spell it. They
        // are equal for the Linux installer, which has nothing to escape.
        const char* platform;
        std::string name, encoded;
    };
    for (const Expected& expected : {Expected{"windows", windows_installer, "Kestrune%20Launcher%20Setup%201.10.0.exe"},
                                     Expected{"linux", "kestrune-launcher", "kestrune-launcher"}}) {
        SCOPED_TRACE(expected.platform);
        const fs::path source = installers / expected.name;
        // Built from the plain name, since this is a path on disk. Only the URL below takes the
        // encoded one.
        const std::string release_path = std::string("launcher/") + expected.platform + "/" + expected.name;
        ASSERT_TRUE(launcher.contains(expected.platform));
        const Json& entry = launcher[expected.platform];
        // The address and the digest, nothing else.
        EXPECT_EQ(entry.size(), 2u);
        const std::string url = required_string(entry, "url");
        EXPECT_EQ(url, files_url + "launcher/" + expected.platform + "/" + expected.encoded);
        // Compared with the installer given to the run, not with the published copy. The copy is
        // then checked against the manifest's digest, so all three have to agree.
        EXPECT_EQ(required_string(entry, "sha256"), calculate_sha256(source));
        const fs::path copy = join_relative(files, release_path);
        // With --no-copy the run leaves the installer out of the output and prints a line for it
        // instead: the source path, a tab and the address it must be served from.
        if (mode.options == std::vector<std::string>{"--no-copy"}) {
            EXPECT_FALSE(fs::exists(copy));
            EXPECT_NE(result.out.find(path_to_utf8(source) + "\t" + url + "\n"), std::string::npos) << result.out;
        } else {
            EXPECT_TRUE(file_is_valid(copy, required_string(entry, "sha256")));
        }
    }
}

// The names become part of the test names, so they may hold only letters, digits and underscores.
// In the Archive mode too the installers are expected as files of their own under launcher/.
INSTANTIATE_TEST_SUITE_P(Modes, LauncherUpdateModes,
                         ::testing::Values(LauncherMode{"FileByFile", {}}, LauncherMode{"Archive", {"--archive"}},
                                           LauncherMode{"NoCopy", {"--no-copy"}}, LauncherMode{"Into", {}, true}),
                         [](const ::testing::TestParamInfo<LauncherMode>& info) { return info.param.name; });

TEST_F(LauncherUpdateRelease, TheSignatureCoversTheLauncherMember) {
    // Signing and checking go through the minisign program; without it the test ends here.
    if (!have_tools({"minisign"})) return;
    const ReleaseKeyPair key = minisign_key_pair(temp / "keys");
    const ProgramResult result = run_signed_publish(arguments(LauncherMode{"Archive", {"--archive"}}), key);
    ASSERT_EQ(result.exit_code, 0) << result.err;
    // Shows that the pair verifies as published, so that the failure after the change below means
    // something.
    EXPECT_EQ(minisign_verify(key, output / "version.json", output / "version.json.minisig").exit_code, 0);

    // Another installer's digest in the signed manifest no longer verifies.
    Json manifest = Json::parse(read_file(output / "version.json"));
    ASSERT_TRUE(manifest.contains("launcher"));
    // 64 hex digits, the length of a SHA-256, so the member keeps its form while its value is
    // another.
    manifest["launcher"]["windows"]["sha256"] = std::string(64, '0');
    write_file(output / "version.json", manifest.dump(2));
    EXPECT_NE(minisign_verify(key, output / "version.json", output / "version.json.minisig").exit_code, 0);
}

TEST_F(LauncherUpdateRelease, PublishingAVersionAgainRestoresADamagedInstaller) {
    const LauncherMode into{"Into", {}, true};
    ASSERT_EQ(run_publish(arguments(into)).exit_code, 0);
    // The path on disk, with the spaces of the installer's name and not %20.
    const fs::path copy = output / "launcher/releases/1.4.2/files/launcher/windows" / windows_installer;
    write_file(copy, "MZ truncated by a power cut");

    // The same version, build and installers as before: only then is a second run a repair and not
    // a refusal.
    const ProgramResult again = run_publish(arguments(into));
    ASSERT_EQ(again.exit_code, 0) << again.err;
    EXPECT_EQ(read_file(copy), read_file(installers / windows_installer));
    // The program names a restored file by its path below files/, unescaped.
    EXPECT_NE(again.out.find("restored launcher/windows/" + windows_installer + "\n"), std::string::npos) << again.out;
}

// The same files with the launcher flags left out (or another installer) are not "other content":
// the studio is told which flags to give again.
TEST_F(LauncherUpdateRelease, AVersionAgainWithoutItsLauncherFlagsSaysSo) {
    const LauncherMode into{"Into", {}, true};
    ASSERT_EQ(run_publish(arguments(into)).exit_code, 0);
    const std::string served = read_file(output / "launcher/version.json");
    // Spelled out, because arguments() adds the launcher flags to every run.
    const ProgramResult again = run_publish(
        {"--game-version", "1.4.2", "--base-url", launcher_site, "--into", path_to_utf8(output), path_to_utf8(build)});
    EXPECT_EQ(again.exit_code, 1);
    EXPECT_NE(
        again.err.find("Version 1.4.2 is already published in " + path_to_utf8(output / "launcher/releases/1.4.2") +
                       " with the same files but another launcher update"),
        std::string::npos)
        << again.err;
    EXPECT_NE(again.err.find("give the same --launcher-version and --launcher-installer"), std::string::npos);
    // The refused run must leave players the manifest of the first one.
    EXPECT_EQ(read_file(output / "launcher/version.json"), served);
}

TEST_F(LauncherUpdateRelease, IntoASiteWithoutRoomForTheInstallersNothingIsWritten) {
    // A sparse file: an installer larger than any disk here, without writing it.
    write_file(installers / windows_installer, "");
    // 8 << 40 is 8 TiB, 8,796,093,022,208 bytes, and needs the 64-bit type since the shift would
    // overflow an int. resize_file only works on a file that exists, hence the empty one written
    // before it.
    fs::resize_file(installers / windows_installer, std::uintmax_t{8} << 40);
    const ProgramResult result = run_publish(arguments(LauncherMode{"Into", {}, true}));
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_NE(result.err.find("MiB free; the release needs"), std::string::npos) << result.err;
    // The manifest and the releases both live under launcher/, so without that folder neither was
    // begun.
    EXPECT_FALSE(fs::exists(output / "launcher"));  // only the site's lock file, kept between runs
}

// The Windows installer's Authenticode signature, read as the launcher reads it: a broken one is
// refused, none is a warning, since signed launchers would not run the installer.
class LauncherInstallerSignature : public AuthenticodeFixtureTest {
protected:
    TempDir temp;

    void SetUp() override {
        // This override replaces the fixture's own SetUp, which runs only because it is called
        // here.
        AuthenticodeFixtureTest::SetUp();
        make_game_build(temp / "build");
    }

    // Every call publishes to the same "out" folder, so a test that calls it twice clears the
    // folder in between.
    ProgramResult publish_with(const fs::path& installer) {
        return run_publish({"--game-version", "2", "--base-url", launcher_site, "--launcher-version", "1.1",
                            "--launcher-installer", "windows=" + path_to_utf8(installer), path_to_utf8(temp / "build"),
                            path_to_utf8(temp / "out")});
    }
};

TEST_F(LauncherInstallerSignature, ABrokenSignatureIsRefusedBeforeAnythingIsWritten) {
    std::string program = read_file(authenticode_fixture("signed-a.exe"));
    // Flips one bit of byte 78 and leaves the file's size and its signature in place. The byte
    // lies past the 64-byte DOS header, so the offset there that leads to the PE header is
    // untouched.
    program[0x4e] ^= 1;
    write_file(temp / "Setup.exe", program);
    const ProgramResult result = publish_with(temp / "Setup.exe");
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_NE(result.err.find("The Authenticode signature of " + path_to_utf8(temp / "Setup.exe") +
                              " does not match the file"),
              std::string::npos)
        << result.err;
    EXPECT_FALSE(fs::exists(temp / "out"));
}

TEST_F(LauncherInstallerSignature, AnUnsignedInstallerIsPublishedWithAWarning) {
    const ProgramResult unsigned_run = publish_with(authenticode_fixture("unsigned.exe"));
    ASSERT_EQ(unsigned_run.exit_code, 0) << unsigned_run.err;
    EXPECT_NE(
        unsigned_run.out.find("warning: the windows installer " + path_to_utf8(authenticode_fixture("unsigned.exe")) +
                              " carries no Authenticode signature"),
        std::string::npos)
        << unsigned_run.out;
    // The second run then starts as the first did, with no output folder.
    fs::remove_all(temp / "out");
    // The counterpart: the fixture whose altered copy is refused above is accepted unaltered, and
    // without the warning.
    const ProgramResult signed_run = publish_with(authenticode_fixture("signed-a.exe"));
    ASSERT_EQ(signed_run.exit_code, 0) << signed_run.err;
    EXPECT_EQ(signed_run.out.find("warning"), std::string::npos) << signed_run.out;
}

// A refusal's flags name the installers' folder as "{installers}".
struct LauncherRefusal {
    const char* name;
    // The placeholder is needed because these lists are written before any test has its temporary
    // folder. The test puts the real path in.
    std::vector<std::string> flags;
    // A part of the expected error output, not the whole of it.
    std::string message;
    // Changes the build after release 1.0.0 is in the site, so only the refused runs see it. By
    // default it does nothing.
    std::function<void(const fs::path& build)> change = [](const fs::path&) {};
};

void PrintTo(const LauncherRefusal& refusal, std::ostream* out) { *out << refusal.name; }

class LauncherUpdateRefusal : public ::testing::TestWithParam<LauncherRefusal> {};

// Each refusal in a file-by-file run and in a run into a site already serving a release: exit 1, the
// reason, and nothing written.
TEST_P(LauncherUpdateRefusal, FailsWithTheReasonAndWritesNothing) {
    const LauncherRefusal& refusal = GetParam();
    TempDir temp;
    make_game_build(temp / "build");
    write_file(temp / "installers/Setup.exe", "MZ installer");
    // A folder named like a program, for the case that gives one as an installer.
    fs::create_directories(temp / "installers/folder.exe");
    fs::create_directories(temp / "site");
    ASSERT_EQ(run_publish({"--game-version", "1.0.0", "--base-url", launcher_site, "--into",
                           path_to_utf8(temp / "site"), path_to_utf8(temp / "build")})
                  .exit_code,
              0);
    // Taken once 1.0.0 is served. `change` receives only the build, so any later difference in the
    // site comes from a refused run.
    const std::map<std::string, std::string> site_before = tree_contents(temp / "site");
    refusal.change(temp / "build");
    // A copy, since the parameter is const and shared. 12 is the length of "{installers}"; flags
    // without the placeholder stay as they are.
    std::vector<std::string> flags = refusal.flags;
    for (std::string& flag : flags)
        if (const std::size_t at = flag.find("{installers}"); at != std::string::npos)
            flag.replace(at, 12, path_to_utf8(temp / "installers"));

    // Both runs share one temporary folder. That works because the checks at the end of the first
    // round show that it left no output and the site unchanged.
    for (const bool into : {false, true}) {
        SCOPED_TRACE(into ? "into" : "file by file");
        std::vector<std::string> arguments{"--game-version", "2.0.0", "--base-url", launcher_site};
        arguments.insert(arguments.end(), flags.begin(), flags.end());
        if (into)
            arguments.insert(arguments.end(), {"--into", path_to_utf8(temp / "site"), path_to_utf8(temp / "build")});
        else
            arguments.insert(arguments.end(), {path_to_utf8(temp / "build"), path_to_utf8(temp / "out")});
        const ProgramResult result = run_publish(arguments);
        EXPECT_EQ(result.exit_code, 1);
        EXPECT_NE(result.err.find(refusal.message), std::string::npos) << result.err;
        EXPECT_FALSE(fs::exists(temp / "out"));
        EXPECT_EQ(tree_contents(temp / "site"), site_before);
        // Asked for by name as well, so that even an empty folder would show. A release is first
        // written to a hidden folder, .2.0.0.partial for this version, so that one must be absent
        // too.
        EXPECT_FALSE(fs::exists(temp / "site/launcher/releases/2.0.0"));
        EXPECT_FALSE(fs::exists(temp / "site/launcher/releases/.2.0.0.partial"));
    }
}

// Also used alone, for an installer without a version, and as the `more` of with_version, for the
// same platform given twice.
const std::vector<std::string> setup_installer{"--launcher-installer", "windows={installers}/Setup.exe"};

// --launcher-version VERSION, the Windows installer, then `more`.
std::vector<std::string> with_version(const std::string& version, const std::vector<std::string>& more = {}) {
    // The installer is always included, so that a bad version is refused for itself and not for
    // lacking an installer. with_version("1.1", {"--launcher-version", "1.2"}) gives version 1.1,
    // the Windows installer, then version 1.2.
    std::vector<std::string> flags{"--launcher-version", version};
    flags.insert(flags.end(), setup_installer.begin(), setup_installer.end());
    flags.insert(flags.end(), more.begin(), more.end());
    return flags;
}

// Most messages quote the offending value, so a refusal for another reason does not pass. Platform
// names must match in case: 'Linux' is unknown. Paths are compared without regard to case: the
// build's Launcher/Windows/setup.EXE collides with launcher/windows/Setup.exe, which would be one
// file on Windows. In the last case a game file named launcher stands where the installers need a
// folder.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, LauncherUpdateRefusal,
    ::testing::Values(
        LauncherRefusal{"VersionWithALetter", with_version("v1.1"), "--launcher-version must be whole numbers"},
        LauncherRefusal{"VersionWithAnEmptyNumber", with_version("1..0"), "not '1..0'"},
        LauncherRefusal{"VersionEndingWithADot", with_version("1.1."), "not '1.1.'"},
        LauncherRefusal{"VersionWithALeadingZero", with_version("1.01"), "not '1.01'"},
        LauncherRefusal{"NegativeVersion", with_version("-1"), "not '-1'"},
        LauncherRefusal{"EmptyVersion", with_version(""), "not ''"},
        LauncherRefusal{"VersionGivenTwice", with_version("1.1", {"--launcher-version", "1.2"}),
                        "--launcher-version is given twice"},
        LauncherRefusal{"UnknownPlatform", with_version("1.1", {"--launcher-installer", "macos=/bin/true"}),
                        "unknown platform 'macos'"},
        LauncherRefusal{"PlatformInCapitals", with_version("1.1", {"--launcher-installer", "Linux=/bin/true"}),
                        "unknown platform 'Linux'"},
        LauncherRefusal{"PlatformTwice", with_version("1.1", setup_installer), "names a windows installer twice"},
        LauncherRefusal{"NoPlatform", with_version("1.1", {"--launcher-installer", "/bin/true"}),
                        "needs PLATFORM=FILE"},
        LauncherRefusal{"NoFile", with_version("1.1", {"--launcher-installer", "linux="}), "needs PLATFORM=FILE"},
        LauncherRefusal{"MissingFile",
                        {"--launcher-version", "1.1", "--launcher-installer", "windows={installers}/Gone.exe"},
                        "Gone.exe does not exist"},
        LauncherRefusal{"FolderAsInstaller",
                        {"--launcher-version", "1.1", "--launcher-installer", "linux={installers}/folder.exe"},
                        "folder.exe is not a regular file"},
        LauncherRefusal{"VersionWithoutInstaller",
                        {"--launcher-version", "1.1"},
                        "--launcher-version needs at least one --launcher-installer"},
        LauncherRefusal{"InstallerWithoutVersion", setup_installer, "--launcher-installer needs --launcher-version"},
        LauncherRefusal{"GameFileWhereTheInstallerGoes", with_version("1.1"),
                        "'Launcher/Windows/setup.EXE' lies where the launcher installer 'launcher/windows/Setup.exe'",
                        [](const fs::path& build) { write_file(build / "Launcher/Windows/setup.EXE", "game's"); }},
        LauncherRefusal{"GameFileWhereTheInstallersFolderGoes", with_version("1.1"),
                        "'launcher' lies where the launcher installer",
                        [](const fs::path& build) { write_file(build / "launcher", "game's"); }}),
    [](const ::testing::TestParamInfo<LauncherRefusal>& info) { return info.param.name; });

}  // namespace
}  // namespace kestrune::test
