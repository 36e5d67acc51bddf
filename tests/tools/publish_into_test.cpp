// kestrune-publish --into: releases published straight into a served folder, each under its own
// version, the manifest switched last, old releases kept or pruned, and refusals that leave the
// site exactly as it was.
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "platform/paths.h"
#include "publish_runner.h"
#include "support/temp_dir.h"
#include "transfer/hashing.h"
#include "update/chunk_index.h"
#include "update/manifest.h"

namespace kestrune::test {
namespace {

namespace fs = std::filesystem;

const std::string site_url = "https://kestrune.example";

class PublishInto : public ::testing::Test {
protected:
    TempDir temp;
    fs::path build = temp / "build";
    fs::path site = temp / "site";

    void SetUp() override {
        make_game_build(build);
        fs::create_directories(site);
    }

    ProgramResult publish(const std::string& version, std::vector<std::string> extra = {}) {
        std::vector<std::string> arguments{"--game-version", version,  "--base-url",
                                           site_url,         "--into", path_to_utf8(site)};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        arguments.push_back(path_to_utf8(build));
        return run_publish(arguments);
    }

    Json served() const { return Json::parse(read_file(site / "launcher/version.json")); }

    // Every entry of launcher/releases, hidden ones too.
    std::set<std::string> release_folders() const {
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
    EXPECT_NE(second.err.find("published at https://kestrune.example/launcher/version.json"), std::string::npos)
        << second.err;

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

    const ProgramResult rollback = publish("1.0.0");
    ASSERT_EQ(rollback.exit_code, 0) << rollback.err;
    EXPECT_EQ(read_file(site / "launcher/version.json"), read_file(site / "launcher/releases/1.0.0/version.json"));
    EXPECT_EQ(release_folders(), (std::set<std::string>{"1.0.0", "1.1.0"}));
}

// Releases count by when they were last made current, and the one served always stays.
TEST_F(PublishInto, KeepRemovesTheReleasesPublishedLongestAgo) {
    for (const char* version : {"1.0.0", "1.1.0", "1.2.0"}) {
        write_file(build / "release.txt", version);
        ASSERT_EQ(publish(version).exit_code, 0) << version;
    }
    write_file(build / "release.txt", "1.0.0");
    ASSERT_EQ(publish("1.0.0").exit_code, 0);  // 1.0.0 is current again
    EXPECT_EQ(release_folders(), (std::set<std::string>{"1.0.0", "1.1.0", "1.2.0"}));

    write_file(build / "release.txt", "1.3.0");
    const ProgramResult pruned = publish("1.3.0", {"--keep", "2"});
    ASSERT_EQ(pruned.exit_code, 0) << pruned.err;
    EXPECT_EQ(release_folders(), (std::set<std::string>{"1.0.0", "1.3.0"}));
    EXPECT_EQ(manifest_version_text(served()), "1.3.0");
    EXPECT_NE(pruned.out.find("removed release 1.1.0"), std::string::npos) << pruned.out;
}

struct IntoRefusal {
    const char* name;
    std::function<void(const fs::path& build, const fs::path& site)> change;  // made after 1.0.0 is served
    std::string version;
    std::string site = "site";  // relative to the temporary folder
    std::string message;
};

void PrintTo(const IntoRefusal& refusal, std::ostream* out) { *out << refusal.name; }

class PublishIntoRefusal : public ::testing::TestWithParam<IntoRefusal> {};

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
    const std::map<std::string, std::string> before = tree_contents(site);
    refusal.change(temp / "build", site);

    const ProgramResult result = run_publish({"--game-version", refusal.version, "--base-url", site_url, "--into",
                                              path_to_utf8(temp / refusal.site), path_to_utf8(temp / "build")});
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_NE(result.err.find(refusal.message), std::string::npos) << result.err;
    EXPECT_EQ(tree_contents(site), before);
    std::set<std::string> folders;
    for (const auto& entry : fs::directory_iterator(site / "launcher/releases"))
        folders.insert(path_to_utf8(entry.path().filename()));
    EXPECT_EQ(folders, std::set<std::string>{"1.0.0"});
}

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
                        write_file(build / "data/huge.pak", "");
                        fs::resize_file(build / "data/huge.pak", std::uintmax_t{8} << 40);
                    },
                    "2.0.0", "site", "MiB free; the release needs"}),
    [](const ::testing::TestParamInfo<IntoRefusal>& info) { return info.param.name; });

}  // namespace
}  // namespace kestrune::test
