// kestrune-publish --into: releases published straight into a served folder, each under its own
// version, the manifest switched last, old releases kept or pruned, and refusals that leave the
// site exactly as it was.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QProcess>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <sstream>

#include "platform/paths.h"
#include "publish_runner.h"
#include "signing_keys.h"
#include "support/temp_dir.h"
#include "transfer/hashing.h"
#include "update/chunk_index.h"
#include "update/manifest.h"

namespace kestrune::test {
namespace {

namespace fs = std::filesystem;

// The tests read the site from disk; this address matters only as text, in the manifest's URLs and
// the tool's messages.
const std::string site_url = "https://kestrune.example";

// temp must stay the first member: build and site are initialised from it, in order of
// declaration.
class PublishInto : public ::testing::Test {
protected:
    TempDir temp;
    fs::path build = temp / "build";
    fs::path site = temp / "site";

    // The site root has to exist before the first run, because the tool refuses a missing one
    // (case SiteRootMissing below).
    void SetUp() override {
        make_game_build(build);
        fs::create_directories(site);
    }

    // Publishes the build folder as it is at the time of the call, so a test edits `build` between
    // calls to make a new release. Extra options go before the build folder, the one positional
    // argument.
    ProgramResult publish(const std::string& version, std::vector<std::string> extra = {}) {
        std::vector<std::string> arguments{"--game-version", version,  "--base-url",
                                           site_url,         "--into", path_to_utf8(site)};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        arguments.push_back(path_to_utf8(build));
        return run_publish(arguments);
    }

    // Reads the file anew on each call, so the result follows the latest switch of the manifest.
    Json served() const { return Json::parse(read_file(site / "launcher/version.json")); }

    // Every entry of launcher/releases, hidden ones too.
    std::set<std::string> release_folders() const {
        // A staging folder left behind, such as ".1.1.0.partial", would therefore show up in the
        // comparisons with an expected set.
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(site / "launcher/releases"))
            names.insert(path_to_utf8(entry.path().filename()));
        return names;
    }
};

TEST_F(PublishInto, EachVersionGetsItsOwnFolderAndTheManifestNamesTheLast) {
    ASSERT_EQ(publish("1.0.0").exit_code, 0);
    write_file(build / "release.txt", "second");
    const ProgramResult second = publish("1.1.0", {"--archive"});
    ASSERT_EQ(second.exit_code, 0) << second.err;
    EXPECT_NE(second.out.find("release 1.1.0 published at https://kestrune.example/launcher/version.json, unsigned\n"),
              std::string::npos)
        << second.out;
    EXPECT_EQ(second.err, "");

    const Json manifest = served();
    EXPECT_EQ(manifest_version_text(manifest), "1.1.0");
    EXPECT_EQ(read_file(site / "launcher/version.json"), read_file(site / "launcher/releases/1.1.0/version.json"));
    const Json archive = manifest_files(manifest).at(0);
    EXPECT_EQ(required_string(archive, "url"), site_url + "/launcher/releases/1.1.0/files/Kestrune.zip");
    EXPECT_TRUE(file_is_valid(site / "launcher/releases/1.1.0/files/Kestrune.zip", required_string(archive, "sha256")));

    // The release before stays whole for players who read its manifest just before the switch.
    const Json previous = Json::parse(read_file(site / "launcher/releases/1.0.0/version.json"));
    for (const Json& entry : manifest_files(previous)) {
        const std::string path = required_string(entry, "path");
        SCOPED_TRACE(path);
        const std::string url = required_string(entry, "url");
        ASSERT_TRUE(url.starts_with(site_url + "/launcher/releases/1.0.0/files/")) << url;
        const fs::path files = site / "launcher/releases/1.0.0/files";
        EXPECT_TRUE(file_is_valid(join_relative(files, path), required_string(entry, "sha256")));
        expect_chunk_index(entry, join_relative(files, path), join_relative(files, chunk_index_path(path)));
    }
    EXPECT_EQ(release_folders(), (std::set<std::string>{"1.0.0", "1.1.0"}));
    for (const auto& entry : fs::directory_iterator(site / "launcher"))
        EXPECT_TRUE(entry.path().filename() == "version.json" || entry.path().filename() == "releases")
            << "left behind: " << entry.path();
}

TEST_F(PublishInto, TheSameBuildUnderItsVersionAgainMakesItCurrent) {
    ASSERT_EQ(publish("1.0.0").exit_code, 0);
    write_file(build / "release.txt", "second");
    ASSERT_EQ(publish("1.1.0").exit_code, 0);
    fs::remove(build / "release.txt");

    // Going back is refused unless asked for, saying what players would see.
    const std::string served_before = read_file(site / "launcher/version.json");
    const ProgramResult refused = publish("1.0.0");
    EXPECT_EQ(refused.exit_code, 1);
    EXPECT_NE(refused.err.find("Version 1.0.0 is lower than the served 1.1.0: every player of 1.1.0 would be "
                               "offered \"1.0.0\" as an update"),
              std::string::npos)
        << refused.err;
    EXPECT_NE(refused.err.find("--rollback"), std::string::npos) << refused.err;
    EXPECT_EQ(read_file(site / "launcher/version.json"), served_before);

    const ProgramResult rollback = publish("1.0.0", {"--rollback"});
    ASSERT_EQ(rollback.exit_code, 0) << rollback.err;
    EXPECT_NE(rollback.out.find("rolling back from 1.1.0 to 1.0.0"), std::string::npos) << rollback.out;
    EXPECT_EQ(read_file(site / "launcher/version.json"), read_file(site / "launcher/releases/1.0.0/version.json"));
    // The served version again is no rollback.
    ASSERT_EQ(publish("1.0.0").exit_code, 0);
    EXPECT_EQ(release_folders(), (std::set<std::string>{"1.0.0", "1.1.0"}));
}

// Releases count by when they were last made current, and the one served always stays.
TEST_F(PublishInto, KeepRemovesTheReleasesPublishedLongestAgo) {
    for (const char* version : {"1.0.0", "1.1.0", "1.2.0"}) {
        write_file(build / "release.txt", version);
        ASSERT_EQ(publish(version).exit_code, 0) << version;
    }
    write_file(build / "release.txt", "1.0.0");
    ASSERT_EQ(publish("1.0.0", {"--rollback"}).exit_code, 0);  // 1.0.0 is current again
    EXPECT_EQ(release_folders(), (std::set<std::string>{"1.0.0", "1.1.0", "1.2.0"}));

    write_file(build / "release.txt", "1.3.0");
    const ProgramResult pruned = publish("1.3.0", {"--keep", "2"});
    ASSERT_EQ(pruned.exit_code, 0) << pruned.err;
    EXPECT_EQ(release_folders(), (std::set<std::string>{"1.0.0", "1.3.0"}));
    EXPECT_EQ(manifest_version_text(served()), "1.3.0");
    EXPECT_NE(pruned.out.find("removed release 1.1.0"), std::string::npos) << pruned.out;
}

// A power cut before a file's bytes reached the disk, or a hand on the server, leaves a release
// whose manifest is intact and whose files are not: publishing the same build again restores
// exactly the files that differ from their digests, and nothing else.
TEST_F(PublishInto, PublishingAVersionAgainRestoresItsDamagedFiles) {
    ASSERT_EQ(publish("1.0.0").exit_code, 0);
    const fs::path files = site / "launcher/releases/1.0.0/files";
    // Digests, not bytes: a failure then shows which files differ without printing megabytes.
    const auto digests = [&] {
        // Keys are paths relative to the files folder with forward slashes, the form the tool
        // prints in its "restored" lines.
        std::map<std::string, std::string> result;
        for (const auto& entry : fs::recursive_directory_iterator(files))
            if (entry.is_regular_file())
                result[path_to_utf8(entry.path().lexically_relative(files).generic_u8string())] =
                    calculate_sha256(entry.path());
        return result;
    };
    const std::map<std::string, std::string> published = digests();
    // Four kinds of damage follow: a file cut to nothing, a changed byte that a comparison of
    // sizes would miss, a missing chunk index, and a whole folder gone that has to be created
    // again.
    fs::resize_file(files / "data/levels/level 2.dat", 0);
    write_file(files / "Kestrune.exe", "MZ stand-in gamf");  // the same size, one byte changed
    fs::remove(files / "data/levels/level 1.dat.chunks");
    fs::remove_all(files / "sound");

    const ProgramResult again = publish("1.0.0");
    ASSERT_EQ(again.exit_code, 0) << again.err;
    EXPECT_EQ(digests(), published);
    // Collects the paths the tool says it restored. The prefix "restored " has 9 characters, so
    // "restored Kestrune.exe" gives "Kestrune.exe".
    std::set<std::string> restored;
    std::istringstream lines(again.out);
    for (std::string line; std::getline(lines, line);)
        if (line.starts_with("restored ")) restored.insert(line.substr(9));
    // "level 1.dat" must not be listed: its chunk index was lost but its own bytes were intact, so
    // rewriting it would be needless work.
    EXPECT_EQ(restored, (std::set<std::string>{"Kestrune.exe", "data/levels/level 1.dat.chunks",
                                               "data/levels/level 2.dat", "sound/Ambiance for\u00eat.ogg"}));
    EXPECT_EQ(manifest_version_text(served()), "1.0.0");
    EXPECT_EQ(release_folders(), std::set<std::string>{"1.0.0"});
}

// A run caught while its release is half written and stopped there (SIGSTOP), so that a second run
// meets it at work. A run that got too far before it was caught is let finish, and another
// version is tried.
class PublishIntoWhileAnotherWorks : public PublishInto {
protected:
    // The caught run, still stopped when the test body starts; a test must continue or kill it
    // before waiting for it. `version` is the one it is publishing.
    std::unique_ptr<QProcess> first;
    std::string version;

    // Starts runs until one is caught with its staging folder present and its manifest not yet
    // written, at most ten times. Each attempt takes a new version, 2.0.0 to 2.0.9, since a run
    // that finished has already published its own.
    void SetUp() override {
        PublishInto::SetUp();
        // 32u << 20 is 33,554,432 bytes, or 32 MiB.
        write_file(build / "data/world.pak", varied_bytes(32u << 20, 5));  // a run long enough to catch
        for (int attempt = 0; attempt < 10 && !first; ++attempt) {
            version = "2.0." + std::to_string(attempt);
            // The tool writes a release under a hidden name first; for version 2.0.0 that is
            // ".2.0.0.partial".
            const fs::path staging = site / "launcher/releases" / ("." + version + ".partial");
            auto process = std::make_unique<QProcess>();
            QStringList arguments{"--game-version",
                                  QString::fromStdString(version),
                                  "--base-url",
                                  QString::fromStdString(site_url),
                                  "--into",
                                  QString::fromStdString(path_to_utf8(site)),
                                  QString::fromStdString(path_to_utf8(build))};
            // Started through QProcess because run_publish returns only with the finished result,
            // while this run has to be stopped midway.
            process->start(QString::fromStdString(path_to_utf8(test::binary_dir() / "bin/kestrune-publish")),
                           arguments);
            ASSERT_TRUE(process->waitForStarted());
            // waitForFinished(1) doubles as the pause between looks, about a millisecond. The loop
            // ends when the staging folder appears or the run is over, so a run too quick to be
            // seen cannot hang it.
            while (!fs::exists(staging) && !process->waitForFinished(1)) {
            }
            // Stopped before the folder is examined, so that the run does not move on between the
            // look and the test. The state is checked first because processId() is 0 once the
            // process has ended, and kill(0, ...) would signal the test's own process group.
            if (process->state() != QProcess::NotRunning) ::kill(static_cast<pid_t>(process->processId()), SIGSTOP);
            // Its manifest is written last: without it, the run is still writing the release.
            if (fs::exists(staging) && !fs::exists(staging / "version.json")) {
                // Moved into the fixture, as the local pointer would destroy the QProcess, and end
                // the run with it, on return.
                first = std::move(process);
                return;
            }
            // A process left stopped would never finish, and the wait below would run into its
            // two-minute limit.
            if (process->state() != QProcess::NotRunning) ::kill(static_cast<pid_t>(process->processId()), SIGCONT);
            ASSERT_TRUE(process->waitForFinished(120000));
        }
        ASSERT_TRUE(first) << "no run was caught while writing its release";
    }

    // Runs also when a test fails early with its run still stopped. SIGKILL ends a stopped process
    // too, and waiting for it makes sure that nothing writes into the temporary folder while it is
    // being removed.
    void TearDown() override {
        if (first && first->state() != QProcess::NotRunning) {
            ::kill(static_cast<pid_t>(first->processId()), SIGKILL);
            first->waitForFinished();
        }
    }

    // The final folder of the caught version; it does not exist while the run is still writing
    // under the staging name.
    fs::path release() const { return site / "launcher/releases" / version; }

    // Every file `manifest` lists lies in the release with its digest.
    void expect_release_whole(const Json& manifest) const {
        for (const Json& entry : manifest_files(manifest)) {
            const std::string path = required_string(entry, "path");
            EXPECT_TRUE(file_is_valid(join_relative(release() / "files", path), required_string(entry, "sha256")))
                << path;
        }
    }
};

TEST_F(PublishIntoWhileAnotherWorks, TheSecondRunIsRefusedAtOnceAndTheFirstFinishesWhole) {
    // The two builds differ in this file, so its content in the finished release tells whose build
    // was published.
    const std::string first_game = read_file(build / "Kestrune.exe");
    const fs::path other_build = temp / "other-build";
    fs::copy(build, other_build, fs::copy_options::recursive);
    write_file(other_build / "Kestrune.exe", "MZ another game");

    // Same version and same site while the first run is stopped holding the lock. The first
    // continues only after this returns, so a second run that waited for the lock could not get
    // it.
    const ProgramResult second = run_publish(
        {"--game-version", version, "--base-url", site_url, "--into", path_to_utf8(site), path_to_utf8(other_build)});
    EXPECT_EQ(second.exit_code, 1);
    EXPECT_NE(second.err.find("Another kestrune-publish is publishing into " + path_to_utf8(site) + " (it holds " +
                              path_to_utf8(site / ".kestrune-publish.lock") + ")"),
              std::string::npos)
        << second.err;

    ::kill(static_cast<pid_t>(first->processId()), SIGCONT);
    // Finishing with exit code 0 and its own files shows that the refused run touched nothing the
    // first one was working on.
    ASSERT_TRUE(first->waitForFinished(120000));
    EXPECT_EQ(first->exitCode(), 0) << first->readAllStandardError().toStdString();
    const Json manifest = served();
    EXPECT_EQ(manifest_version_text(manifest), version);
    EXPECT_EQ(read_file(release() / "files/Kestrune.exe"), first_game);
    expect_release_whole(manifest);
    EXPECT_EQ(release_folders().count("." + version + ".partial"), 0u);

    // The lock went with the first run.
    EXPECT_EQ(publish("3.0.0").exit_code, 0);
}

// The lock is taken before the key is opened: a second run learns that the site is busy without
// being asked for a password first (here, with no password given and no terminal, it could only fail).
TEST_F(PublishIntoWhileAnotherWorks, TheSecondRunFailsBeforeItAsksForThePassword) {
    const auto key = libsodium_key_pair(temp / "keys", "a long passphrase", 32768, 16u << 20);
    if (!key) return;
    const ProgramResult second =
        run_publish({"--release-key", path_to_utf8(key->secret_file), "--game-version", version, "--base-url", site_url,
                     "--into", path_to_utf8(site), path_to_utf8(build)},
                    {{"KESTRUNE_RELEASE_KEY_PASSWORD", std::nullopt}});
    EXPECT_EQ(second.exit_code, 1);
    EXPECT_NE(second.err.find("Another kestrune-publish is publishing into " + path_to_utf8(site)), std::string::npos)
        << second.err;
    EXPECT_EQ(second.err.find("assword"), std::string::npos) << second.err;
}

// A run killed halfway leaves neither a lock nor a release: the next run publishes as if it had
// never been.
TEST_F(PublishIntoWhileAnotherWorks, ARunKilledHalfwayBlocksNothing) {
    ::kill(static_cast<pid_t>(first->processId()), SIGKILL);
    // A killed process cleans up nothing itself, so whatever it left is for the next run to deal
    // with. The final folder must be absent, for a half-written release there would look
    // published.
    ASSERT_TRUE(first->waitForFinished(120000));
    EXPECT_FALSE(fs::exists(release()));

    // The same version again, so this run meets the staging folder that the killed one left under
    // that name.
    const ProgramResult again = publish(version);
    ASSERT_EQ(again.exit_code, 0) << again.err;
    expect_release_whole(served());
    EXPECT_EQ(release_folders(), std::set<std::string>{version});
}

// A lock met in the site as runs leave it, on this machine or another that shares the folder: only
// the lock of a run of this host that has ended is taken over. Any other refuses the run at once,
// naming its holder and how to clear it, and stays as it was.
TEST_F(PublishInto, ALockMetInTheSiteIsTakenOverOnlyWhenItsRunOnThisHostHasEnded) {
    char host[256] = {};
    ASSERT_EQ(::gethostname(host, sizeof host - 1), 0);
    const pid_t child = ::fork();  // a process id that no process holds any more: a child waited for
    if (child == 0) ::_exit(0);
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    const auto holder = [&](const std::string& on, long long process) {
        return "host: " + on + "\nprocess: " + std::to_string(process) + "\nstarted: 2027-01-05 06:00:00 UTC\n";
    };
    const fs::path lock = site / ".kestrune-publish.lock";
    const struct {
        const char* name;
        std::optional<std::string> holder;  // nullopt: a folder that names no holder
        bool file = false;                  // the lock file an earlier version kept between runs
        std::string refusal;                // "" when the run publishes
    } cases[] = {
        {"a run on another machine", holder("studio-build-2", 4242), false,
         "Its holder: host studio-build-2, process 4242, started 2027-01-05 06:00:00 UTC."},
        {"a run of this host that still works", holder(host, ::getpid()), false,
         "Its holder: host " + std::string(host) + ", process " + std::to_string(::getpid())},
        {"a run taking it", std::nullopt, false, "It names no holder yet"},
        {"a run of this host that was killed", holder(host, child), false, ""},
        {"an earlier version's lock file", "", true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(site);
        fs::create_directories(site);
        if (c.file) {
            write_file(lock, "");
        } else {
            fs::create_directories(lock);
            if (c.holder) write_file(lock / "holder", *c.holder);
        }
        const ProgramResult run = publish("1.0.0");
        if (c.refusal.empty()) {
            EXPECT_EQ(run.exit_code, 0) << run.err;
            EXPECT_EQ(manifest_version_text(served()), "1.0.0");
            EXPECT_FALSE(fs::exists(lock)) << "the run's own lock goes with it";
            continue;
        }
        EXPECT_EQ(run.exit_code, 1);
        EXPECT_NE(run.err.find("Another kestrune-publish is publishing into " + path_to_utf8(site) + " (it holds " +
                               path_to_utf8(lock) + "); run again once it has ended."),
                  std::string::npos)
            << run.err;
        EXPECT_NE(run.err.find(c.refusal), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("remove the folder " + path_to_utf8(lock) + " by hand"), std::string::npos) << run.err;
        EXPECT_FALSE(fs::exists(site / "launcher"));
        ASSERT_TRUE(fs::is_directory(lock));
        if (c.holder) {
            EXPECT_EQ(read_file(lock / "holder"), *c.holder);
        }
    }
}

// One refused run: `change` prepares the reason, then `version` is published into `site`, and
// `message` must occur in the error output. The cases are filled in by position, so keep the order
// of the fields.
struct IntoRefusal {
    const char* name;
    std::function<void(const fs::path& build, const fs::path& site)> change;  // made after 1.0.0 is served
    std::string version;
    std::string site = "site";  // relative to the temporary folder
    std::string message;
};

void PrintTo(const IntoRefusal& refusal, std::ostream* out) { *out << refusal.name; }

class PublishIntoRefusal : public ::testing::TestWithParam<IntoRefusal> {};

// Publishes 1.0.0 properly, lets the case make its change, then expects exit code 1, the reason on
// standard error and an untouched site.
TEST_P(PublishIntoRefusal, FailsWithTheReasonAndLeavesTheSiteAsItWas) {
    const IntoRefusal& refusal = GetParam();
    TempDir temp;
    make_game_build(temp / "build");
    const fs::path site = temp / "site";
    fs::create_directories(site);
    ASSERT_EQ(run_publish({"--game-version", "1.0.0", "--base-url", site_url, "--into", path_to_utf8(site),
                           path_to_utf8(temp / "build")})
                  .exit_code,
              0);
    // Taken before the case's change, so a change may edit the build or put things beside the
    // site, but not inside it.
    const std::map<std::string, std::string> before = tree_contents(site);
    refusal.change(temp / "build", site);

    // `site` is joined to the temporary folder, so "site.txt" and "nowhere" aim the tool at a path
    // other than the good site, which must stay as it was all the same.
    const ProgramResult result = run_publish({"--game-version", refusal.version, "--base-url", site_url, "--into",
                                              path_to_utf8(temp / refusal.site), path_to_utf8(temp / "build")});
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_NE(result.err.find(refusal.message), std::string::npos) << result.err;
    EXPECT_EQ(tree_contents(site), before);
    // The folder names are compared as well, so that even an empty staging folder left by the
    // refused run is noticed.
    std::set<std::string> folders;
    for (const auto& entry : fs::directory_iterator(site / "launcher/releases"))
        folders.insert(path_to_utf8(entry.path().filename()));
    EXPECT_EQ(folders, std::set<std::string>{"1.0.0"});
}

// For a case whose target path is already the reason for the refusal.
const auto nothing = [](const fs::path&, const fs::path&) {};

INSTANTIATE_TEST_SUITE_P(
    Sites, PublishIntoRefusal,
    ::testing::Values(
        IntoRefusal{"VersionPublishedWithOtherContent",
                    [](const fs::path& build, const fs::path&) { write_file(build / "Kestrune.exe", "rebuilt"); },
                    "1.0.0", "site", "Version 1.0.0 is already published in"},
        IntoRefusal{"SiteRootIsAFile",
                    [](const fs::path&, const fs::path& site) { write_file(site.parent_path() / "site.txt", "x"); },
                    "2.0.0", "site.txt", "is not a folder"},
        IntoRefusal{"SiteRootMissing", nothing, "2.0.0", "nowhere", "is not a folder"},
        // A sparse file: a build larger than any disk here, without writing it.
        IntoRefusal{"NoRoomForTheRelease",
                    [](const fs::path& build, const fs::path&) {
                        // The file has to exist first: resize_file changes the size of a file but
                        // creates none.
                        write_file(build / "data/huge.pak", "");
                        // 8 << 40 is 8,796,093,022,208 bytes, or 8 TiB. The uintmax_t is needed,
                        // as shifting a 32-bit int by 40 is undefined.
                        fs::resize_file(build / "data/huge.pak", std::uintmax_t{8} << 40);
                    },
                    "2.0.0", "site", "MiB free; the release needs"}),
    [](const ::testing::TestParamInfo<IntoRefusal>& info) { return info.param.name; });

}  // namespace
}  // namespace kestrune::test
