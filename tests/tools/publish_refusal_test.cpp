// kestrune-publish refuses builds the launcher could not install as published (exit 1), and
// command lines it cannot carry out (exit 2), before writing anything.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <set>

#include "platform/paths.h"
#include "publish_runner.h"
#include "support/temp_dir.h"

namespace kestrune::test {
namespace {

namespace fs = std::filesystem;

// Runs kestrune-publish through run_publish and judges it from outside, by its exit code, its
// error text and what it leaves on disk. Two tables of cases drive most of the work. A Refusal row
// damages a freshly made good build, or picks a bad option or output folder, and expects exit code
// 1. A Usage row is a bare command line and expects exit code 2. Plain tests between them cover
// names just inside the limits, several faults reported by one run, a release folder that already
// holds something, and the help text. The tests that need folders make their own TempDir, so no
// case depends on another.
struct Refusal {
    const char* name;
    // Called once the good build and the outside folder both exist, so a row may replace, add to
    // or link to either. It works on the disk directly, and a row whose fault lies in the options
    // or the output folder passes no_change.
    std::function<void(const fs::path& build, const fs::path& outside)> change;  // made to a good build
    // Placed after the required options and before the two folders, so a row gives only what
    // differs from a valid command line.
    std::vector<std::string> options;
    // Looked for anywhere in the error output, so a row may give just the telling part of a longer
    // message.
    std::string message;
    // The default lets rows leave this out. "build/release" puts the output inside the build,
    // which is the fault that row is about.
    std::string output = "release";  // relative to the temporary folder
};

// GoogleTest prints a case beside its test's name: its name, not the struct's bytes.
void PrintTo(const Refusal& refusal, std::ostream* out) { *out << refusal.name; }

// Holds no state of its own: everything a case needs comes from its row and from the folders the
// test body makes.
class PublishRefusal : public ::testing::TestWithParam<Refusal> {};

TEST_P(PublishRefusal, FailsWithTheReasonAndPublishesNothing) {
    const Refusal& refusal = GetParam();
    TempDir temp;
    const fs::path build = temp / "build";
    make_game_build(build);
    // Lies beside the build, not in it, and really exists. A link to it is therefore refused for
    // where it leads, not because it is broken.
    write_file(temp / "outside/secret.txt", "not part of the game");
    // Has to come after make_game_build, since the rows add twins and links to files and folders
    // of a complete build, and before the run that is to see the change.
    refusal.change(build, temp / "outside");
    // The folder is only named here, not created. It exists before the run only if the row's
    // change made it, as the row with release/old.txt does.
    const fs::path output = temp.path() / refusal.output;

    // A valid version and base URL keep the command line itself acceptable. Without them the
    // program would stop with exit code 2 and never look at the build.
    std::vector<std::string> arguments{"--game-version", "2", "--base-url", "https://cdn.example/"};
    arguments.insert(arguments.end(), refusal.options.begin(), refusal.options.end());
    arguments.push_back(path_to_utf8(build));
    arguments.push_back(path_to_utf8(output));
    const ProgramResult result = run_publish(arguments);

    // Exactly 1, not just any failure: a row whose options were themselves mistaken would end with
    // 2 and be caught here.
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_NE(result.err.find(refusal.message), std::string::npos) << result.err;
    // Looks for what a release would contain and not for the output folder itself, because in the
    // row with release/old.txt that folder is there before the run.
    EXPECT_FALSE(fs::exists(output / "version.json"));
    EXPECT_FALSE(fs::exists(output / "files"));
}

// For rows where the build stays good and the fault is in the options or the place of the output.
const auto no_change = [](const fs::path&, const fs::path&) {};

// A path of `units` UTF-16 units (at least 63) that Windows could otherwise hold: a folder of 120
// accented letters, then a name with an emoji (a surrogate pair), x's and ".dat".
std::string windows_path_of_units(std::size_t units) {
    // Each accented letter is one UTF-16 unit but two bytes in UTF-8, so the folder name takes 120
    // units and 240 bytes. That stays under the 255 bytes that common Linux file systems allow for
    // one name.
    std::string folder;
    for (int i = 0; i < 120; ++i) folder += "\u00e9";
    // The fixed parts take 120 + 1 + 2 + 4 = 127 units: the folder, the slash, the emoji and
    // ".dat". For 181 units that leaves 54 x's, for 180 it leaves 53. The subtraction is unsigned,
    // so a value of units below 127 would wrap round to a huge count instead of giving a shorter
    // path.
    return folder + "/\U0001F3AE" + std::string(units - 120 - 1 - 2 - 4, 'x') + ".dat";
}

// Many rows create names that differ only in letter case, or that hold a backslash, '|' or a
// control character. They need a case-sensitive file system that accepts such names: elsewhere
// "KESTRUNE.exe" would simply overwrite "Kestrune.exe" and there would be no clash to find. Rows
// with --archive or --no-copy show that the refusal holds in those modes too. The last argument
// turns the name field into the test's name, so names must be unique and, as GoogleTest requires,
// hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Builds, PublishRefusal,
    ::testing::Values(
        Refusal{
            "MissingLaunchFile", no_change, {"--launch", "bin/Game.exe"}, "The build has no launch file bin/Game.exe"},
        Refusal{"LaunchFileOutsideTheGame", no_change, {"--launch", "../Kestrune.exe"}, "lies outside the game folder"},
        Refusal{"LaunchFileInAnotherLetterCase",
                no_change,
                {"--launch", "kestrune.exe"},
                "The build has no launch file kestrune.exe but Kestrune.exe, which differs only in letter case; "
                "name it exactly with --launch Kestrune.exe"},
        Refusal{"FilesDifferingInCase",
                [](const fs::path& build, const fs::path&) { write_file(build / "KESTRUNE.exe", "twin"); },
                {},
                "'KESTRUNE.exe' and 'Kestrune.exe' (in 'Kestrune.exe') name the same place on Windows"},
        Refusal{"FoldersDifferingInCase",
                [](const fs::path& build, const fs::path&) { write_file(build / "Data/extra.bin", "x"); },
                {},
                "'Data' and 'data' (in 'data/levels/level 1.dat')"},
        Refusal{"AccentedNamesDifferingInCase",
                [](const fs::path& build, const fs::path&) {
                    // The clash turns on Ê against ê, so a comparison that folds only A to Z would
                    // let it through. path_from_utf8 keeps the accented name from being read in
                    // some other narrow encoding.
                    write_file(build / path_from_utf8("sound/AMBIANCE FORÊT.ogg"), "x");
                },
                {},
                "name the same place on Windows"},
        Refusal{"LinkClimbingOutOfTheBuild",
                [](const fs::path& build, const fs::path& outside) {
                    // The target is a readable file, so simply opening the link would succeed and
                    // would publish something that is not part of the game.
                    fs::create_symlink(outside / "secret.txt", build / "data/secret.txt");
                },
                {},
                "data/secret.txt: the link points outside the build folder"},
        Refusal{"LinkToAFolderOutsideTheBuild",
                [](const fs::path& build, const fs::path&) {
                    // A relative target is resolved from the folder that holds the link. From
                    // build/data the first ".." reaches build and the second the temporary folder,
                    // so this leads to the existing outside folder.
                    fs::create_directory_symlink("../../outside", build / "data/more");
                },
                {"--archive"},
                "data/more: the link points outside the build folder"},
        Refusal{
            "LinkLeadingNowhere",
            [](const fs::path& build, const fs::path&) { fs::create_symlink("missing.dat", build / "data/gone.dat"); },
            {},
            "data/gone.dat: the link points nowhere"},
        Refusal{"LinkBackToItsOwnFolder",
                [](const fs::path& build, const fs::path&) {
                    // From data/levels, ".." is data, which contains the link itself. A walk that
                    // followed it would go on through data/levels/up/levels/up without end.
                    fs::create_directory_symlink("..", build / "data/levels/up");
                },
                {},
                "data/levels/up: the link points back to a folder that contains it"},
        Refusal{"BackslashNameClimbingOut",
                [](const fs::path& build, const fs::path&) { write_file(build / "data/..\\..\\..\\evil.dll", "x"); },
                {"--archive"},
                "data/..\\..\\..\\evil.dll: the path leaves the game folder"},
        Refusal{"FileNamedLikeTheVersionRecord",
                [](const fs::path& build, const fs::path&) { write_file(build / "Version_Local.json", "{}"); },
                {"--archive"},
                "Version_Local.json: the launcher keeps its own version record under this name"},
        Refusal{"ZipFileInAFileByFileRelease",
                [](const fs::path& build, const fs::path&) { write_file(build / "extras/Music.ZIP", "PK"); },
                {},
                "extras/Music.ZIP: the launcher would take this file for the game's archive"},
        Refusal{
            "FileNamedLikeAChunkIndex",
            [](const fs::path& build, const fs::path&) { write_file(build / "data/levels/level 1.dat.chunks", "x"); },
            {},
            "'data/levels/level 1.dat.chunks' takes the name of the chunk index published beside "
            "'data/levels/level 1.dat'"},
        Refusal{"FileNamedLikeAChunkIndexInOtherCase",
                [](const fs::path& build, const fs::path&) { write_file(build / "bin/Level.LNK.chunks", "x"); },
                {"--no-copy"},
                "'bin/Level.LNK.chunks' takes the name of the chunk index published beside 'bin/level.lnk'"},
        // What no Windows player's launcher could install, whatever the machine that publishes.
        Refusal{"PathsTheLauncherReadsAsOneFile",
                [](const fs::path& build, const fs::path&) { write_file(build / "data\\..\\empty.cfg", "twin"); },
                {},
                "'data\\..\\empty.cfg' and 'empty.cfg' both name 'empty.cfg' once the launcher reads '\\' as a "
                "separator"},
        Refusal{"NameEndingWithADot",
                [](const fs::path& build, const fs::path&) { write_file(build / "docs/readme.", "x"); },
                {"--archive"},
                "docs/readme.: the name 'readme.' ends with a dot or a space, which Windows drops"},
        Refusal{"FolderEndingWithASpace",
                [](const fs::path& build, const fs::path&) { write_file(build / "docs /readme.txt", "x"); },
                {},
                "docs /readme.txt: the name 'docs ' ends with a dot or a space"},
        Refusal{"DeviceNameWithAnExtension",
                [](const fs::path& build, const fs::path&) { write_file(build / "data/Aux.Txt", "x"); },
                {},
                "data/Aux.Txt: 'Aux.Txt' names a device on Windows"},
        Refusal{"SerialPortAsAFolder",
                [](const fs::path& build, const fs::path&) { write_file(build / "com7/save.dat", "x"); },
                {"--archive"},
                "com7/save.dat: 'com7' names a device on Windows"},
        Refusal{
            "PrinterPortWithASuperscriptAndASpace",
            [](const fs::path& build, const fs::path&) { write_file(build / path_from_utf8("LPT\u00b2 .log"), "x"); },
            {},
            "'LPT\u00b2 .log' names a device on Windows"},
        Refusal{"CharacterWindowsRefuses",
                [](const fs::path& build, const fs::path&) { write_file(build / "Q|A.txt", "x"); },
                {},
                "Q|A.txt: the name 'Q|A.txt' holds '|', which Windows does not allow in names"},
        Refusal{"ControlCharacter",
                [](const fs::path& build, const fs::path&) { write_file(build / "data/tab\there.txt", "x"); },
                {"--archive"},
                "the name 'tab\there.txt' holds control character 9"},
        // 181 UTF-16 units in 303 bytes: the emoji counts twice, each accented letter once.
        Refusal{"PathLongerThanTheLauncherOpensOnWindows",
                [](const fs::path& build,
                   const fs::path&) { write_file(build / path_from_utf8(windows_path_of_units(181)), "x"); },
                {},
                "the path is 181 UTF-16 units long; the launcher can install at most 180 on Windows"},
        Refusal{"FileWhereTheLauncherDownloadsAnother",
                [](const fs::path& build, const fs::path&) { write_file(build / "notes #1.TXT.Download", "x"); },
                {},
                "'notes #1.TXT.Download' lies where the launcher downloads 'notes #1.txt' before moving it into place"},
        Refusal{"FolderWhereTheLauncherDownloadsAFile",
                [](const fs::path& build, const fs::path&) { write_file(build / "empty.cfg.download/x", "x"); },
                {"--no-copy"},
                "'empty.cfg.download/x' lies where the launcher downloads 'empty.cfg'"},
        Refusal{"OutputInsideTheBuild", no_change, {}, "lies inside the build folder", "build/release"},
        Refusal{"OutputNotEmpty",
                [](const fs::path& build, const fs::path&) { write_file(build / "../release/old.txt", "old"); },
                {},
                "is not empty"}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return info.param.name; });

// Names close to the refused ones, which Windows holds as they are, and a path of the longest length.
TEST(PublishWindowsNames, AcceptsWhatWindowsHolds) {
    TempDir temp;
    const fs::path build = temp / "build";
    make_game_build(build);
    // Each name stops just short of a rule. "CONSOLE" and "auxiliary" only begin like devices,
    // "com10" has one digit too many, "COM" has none, and "lpt¹x" goes on after the port number.
    // "inner. dots .txt" has its dots and spaces inside the name, not at its end. "x.download" has
    // no "x" listed beside it, and "level.download.txt" does not end in ".download". The last path
    // has exactly the 180 units that are allowed, one fewer than the refused one. A rule made too
    // broad shows up here.
    const std::vector<std::string> names = {" leading space.txt",      "inner. dots .txt", "CONSOLE.txt",
                                            "auxiliary/con-notes.txt", "com10.log",        "COM.txt",
                                            "lpt\u00b9x.txt",          "x.download",       "level.download.txt",
                                            windows_path_of_units(180)};
    // Every file holds its own name, so no two of them have the same content.
    for (const std::string& name : names) write_file(build / path_from_utf8(name), name);

    const ProgramResult result = run_publish({"--game-version", "2", "--base-url", "https://cdn.example/",
                                              path_to_utf8(build), path_to_utf8(temp / "release")});
    // Stops the test on failure, because without a published release there is no version.json for
    // the lines below to read.
    ASSERT_EQ(result.exit_code, 0) << result.err;
    const Json manifest = Json::parse(read_file(temp / "release/version.json"));
    std::set<std::string> published;
    // Collects the paths as the manifest spells them, so the check below also shows that accents,
    // spaces and letter case came through unchanged.
    for (const Json& entry : manifest_files(manifest)) published.insert(required_string(entry, "path"));
    // Checks only that these names are present. The manifest also lists the files that
    // make_game_build put there, so comparing whole sets would fail.
    for (const std::string& name : names) EXPECT_TRUE(published.contains(name)) << name;
}

// A studio fixes a build once: every fault is listed in the same run, one a line.
TEST(PublishRefusal, ListsEveryFaultOfTheBuildAtOnce) {
    TempDir temp;
    const fs::path build = temp / "build";
    make_game_build(build);
    write_file(build / "KESTRUNE.exe", "twin");
    write_file(build / "maps/a<b.map", "x");
    write_file(build / "AUX.txt", "x");
    write_file(build / "notes #1.txt.download", "x");
    write_file(build / "Data/extra.bin", "x");
    // A second file in the same clashing folder. The clash is between 'Data' and 'data' and counts
    // once, so six files added to the build make five faults, not six.
    write_file(build / "Data/more.bin", "x");
    const ProgramResult result = run_publish({"--game-version", "2", "--base-url", "https://cdn.example/",
                                              path_to_utf8(build), path_to_utf8(temp / "release")});
    EXPECT_EQ(result.exit_code, 1);
    // The program's name in front of each text shows that every fault gets a message of its own.
    // The last one pins the total, so a fault that is reported twice or split by file would change
    // the 5 and fail.
    for (const char* fault :
         {"kestrune-publish: 'KESTRUNE.exe' and 'Kestrune.exe' (in 'Kestrune.exe') name the same place on Windows",
          "kestrune-publish: 'Data' and 'data' (in 'data/levels/level 1.dat') name the same place",
          "kestrune-publish: maps/a<b.map: ", "kestrune-publish: AUX.txt: ",
          "kestrune-publish: 'notes #1.txt.download' lies where the launcher downloads 'notes #1.txt'",
          "kestrune-publish: 5 fault(s) in the build: nothing was published"})
        EXPECT_NE(result.err.find(fault), std::string::npos) << fault << " in:\n" << result.err;
    // Stricter than the check in the table of refusals: nothing made this folder beforehand, so
    // even an empty one would mean the program had begun to write.
    EXPECT_FALSE(fs::exists(temp / "release"));
}

// The build is good, so the refusal can only come from the output folder. The file's content is
// compared, not its existence, because it is there before the run and a program that overwrote it
// would pass an existence check. Being a plain TEST, it is listed as PublishRefusal, while the
// table's cases are listed under Builds/PublishRefusal, so the shared name does not clash.
TEST(PublishRefusal, LeavesAFolderOfAnotherReleaseUntouched) {
    TempDir temp;
    make_game_build(temp / "build");
    write_file(temp / "release/version.json", "{}");
    const ProgramResult result = run_publish({"--game-version", "2", "--base-url", "https://cdn.example/",
                                              path_to_utf8(temp / "build"), path_to_utf8(temp / "release")});
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(read_file(temp / "release/version.json"), "{}");
}

struct Usage {
    const char* name;
    // The whole command line after the program's name. Unlike the options of a Refusal, nothing is
    // added to it.
    std::vector<std::string> arguments;
    // A part of the expected error text, enough to tell this mistake from the others.
    std::string message;
};

void PrintTo(const Usage& usage, std::ostream* out) { *out << usage.name; }

// Has no set-up: these cases create no files or folders.
class PublishUsage : public ::testing::TestWithParam<Usage> {};

// Names such as "b", "o" and "site" are passed as they stand and never created here, so status 2
// must come from the command line alone. A program that looked at the build folder first would
// fail differently. The reason and the pointer to help are checked apart, since both have to be in
// the error output.
TEST_P(PublishUsage, ExitsWithStatusTwoAndPointsToHelp) {
    const ProgramResult result = run_publish(GetParam().arguments);
    EXPECT_EQ(result.exit_code, 2);
    EXPECT_NE(result.err.find(GetParam().message), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("kestrune-publish --help"), std::string::npos) << result.err;
}

// Apart from the mistake under test, most rows give the required options, so that no earlier
// complaint hides the expected one. The number of folders depends on the mode: two without --into,
// and only the build with it, which is why "b" and "o" together give "got 2" there. Options appear
// both as "--base-url X" and as "--base-url=X". The faulty version names are tried with and
// without --into, so the rule does not hang on that mode. A --keep of 1 is just below the lowest
// value accepted, 2. A base URL that already ends in launcher/ would give launcher/launcher/.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, PublishUsage,
    ::testing::Values(
        Usage{"NoArguments", {}, "expected a build folder and an output folder"},
        Usage{"UnknownOption", {"--fast", "b", "o"}, "unknown option '--fast'"},
        Usage{"MissingVersion", {"--base-url", "https://x.example", "b", "o"}, "--game-version is required"},
        Usage{"MissingBaseUrl", {"--game-version", "1", "b", "o"}, "--base-url is required"},
        Usage{"ValueMissing", {"b", "o", "--game-version"}, "--game-version needs a value"},
        Usage{"ReleaseKeyEmpty",
              {"--game-version", "1", "--base-url", "https://x.example", "--release-key=", "b", "o"},
              "--release-key needs a file"},
        Usage{"BaseUrlNotHttp",
              {"--game-version", "1", "--base-url", "ftp://x.example/", "b", "o"},
              "http:// or https://"},
        Usage{"BaseUrlWithQuery", {"--game-version", "1", "--base-url=https://x.example/?v=1", "b", "o"}, "query"},
        Usage{
            "NoThreads", {"--game-version", "1", "--base-url", "https://x.example", "--jobs", "0", "b", "o"}, "--jobs"},
        Usage{"ArchiveWithoutCopies",
              {"--game-version", "1", "--base-url", "https://x.example", "--archive", "--no-copy", "b", "o"},
              "--no-copy applies to file-by-file releases only"},
        Usage{"ArchiveNameWithFolder",
              {"--game-version", "1", "--base-url", "https://x.example", "--archive", "--archive-name", "a/b.zip", "b",
               "o"},
              "--archive-name must be a file name"},
        Usage{"ArchiveNameWindowsCannotHold",
              {"--game-version", "1", "--base-url", "https://x.example", "--archive", "--archive-name", "Nul.zip", "b",
               "o"},
              "--archive-name: 'Nul.zip' names a device on Windows"},
        Usage{"ThreeFolders", {"--game-version", "1", "--base-url", "https://x.example", "b", "o", "p"}, "got 3"},
        Usage{"OutputFolderWithInto",
              {"--game-version", "1", "--base-url", "https://x.example", "--into", "site", "b", "o"},
              "with --into, expected only a build folder, got 2"},
        Usage{"KeepWithoutInto",
              {"--game-version", "1", "--base-url", "https://x.example", "--keep", "3", "b", "o"},
              "--keep needs --into"},
        Usage{"KeepOnlyTheNewRelease",
              {"--game-version", "1", "--base-url", "https://x.example", "--into", "site", "--keep", "1", "b"},
              "--keep needs a whole number from 2"},
        Usage{"IntoWithoutCopies",
              {"--game-version", "1", "--base-url", "https://x.example", "--into", "site", "--no-copy", "b"},
              "--no-copy and --into exclude each other"},
        Usage{"VersionClimbingOutOfTheSite",
              {"--game-version", "../../www", "--base-url", "https://x.example", "--into", "site", "b"},
              "--game-version must be one name without white space, '/', '\\'"},
        Usage{"HiddenVersionFolder",
              {"--game-version", ".1.0.partial", "--base-url", "https://x.example", "--into", "site", "b"},
              "--game-version must be one name"},
        Usage{"VersionWithASpace",
              {"--game-version", "1.6.0 final", "--base-url", "https://x.example", "b", "o"},
              "not '1.6.0 final'"},
        Usage{"VersionWindowsCannotHold",
              {"--game-version", "1.6:beta", "--base-url", "https://x.example", "b", "o"},
              "not '1.6:beta'"},
        Usage{"VersionEndingWithADot",
              {"--game-version", "1.6.", "--base-url", "https://x.example", "b", "o"},
              "not '1.6.'"},
        Usage{"VersionNamingADevice",
              {"--game-version", "CON", "--base-url", "https://x.example", "b", "o"},
              "names a device on Windows"},
        Usage{"BaseUrlRepeatingTheLauncherFolder",
              {"--game-version", "1", "--base-url", "https://x.example/launcher/", "--into", "site", "b"},
              "with --into, --base-url is the address at which SITE_ROOT is served"},
        Usage{
            "BaseUrlRepeatingTheReleasesFolder",
            {"--game-version", "1", "--base-url", "https://x.example/Launcher/releases/1/files", "--into", "site", "b"},
            "would be addressed under launcher/launcher/"},
        Usage{"RollbackWithoutInto",
              {"--game-version", "1", "--base-url", "https://x.example", "--rollback", "b", "o"},
              "--rollback and --check need --into"},
        Usage{"NewKeyWithoutKey",
              {"--game-version", "1", "--base-url", "https://x.example", "--into", "site", "--new-release-key", "b"},
              "--new-release-key needs --into and --release-key"},
        Usage{"PublicKeyWithoutCheck",
              {"--game-version", "1", "--base-url", "https://x.example", "--public-key", "k.pub", "b", "o"},
              "--public-key and --ca-file need --check or --check-site"},
        Usage{"CheckSiteWithABuild", {"--check-site", "https://x.example", "b"}, "--check-site takes only"}),
    [](const ::testing::TestParamInfo<Usage>& info) { return info.param.name; });

// The flag is given alone, without the version, base URL or folders, so help has to be answered
// before the required options are checked.
TEST(PublishHelp, PrintsUsageAndExitsWithZero) {
    for (const char* flag : {"--help", "-h"}) {
        const ProgramResult result = run_publish({flag});
        EXPECT_EQ(result.exit_code, 0) << flag;
        // Help that was asked for goes to standard output, unlike the usage errors above, and
        // nothing may be printed before it.
        EXPECT_TRUE(result.out.starts_with("Usage: kestrune-publish [OPTIONS]")) << result.out;
        // Ties the documented statuses to the 0, 1 and 2 that the tests above expect. A change to
        // one has to be made in both.
        EXPECT_NE(result.out.find("Exit status: 0 success, 1 failure, 2 usage error."), std::string::npos);
    }
}

}  // namespace
}  // namespace kestrune::test
