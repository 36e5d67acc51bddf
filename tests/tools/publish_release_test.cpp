// kestrune-publish writes releases that the launcher's own code reads back as published.
#include <gtest/gtest.h>
#include <zip.h>

#include <set>
#include <sstream>

#include "platform/paths.h"
#include "publish_runner.h"
#include "support/temp_dir.h"
#include "transfer/hashing.h"
#include "update/archive.h"
#include "update/chunk_index.h"
#include "update/manifest.h"
#include "update/release_sizes.h"

namespace kestrune::test {
namespace {

namespace fs = std::filesystem;

// Publishes one small build as copied files, as a list of uploads without copies and as a single
// zip, then reads the result back. The fixture creates the build and keeps a map from release path
// to encoded address, which serves as the expected list of files, their order and their URLs. Each
// test runs the tool first, then compares version.json, digests, chunk indexes and the files on
// disk with that map and the build.
const std::string base_url = "https://cdn.example/kestrune/1.4";  // the tool adds the final "/"

Json read_manifest(const fs::path& file) { return Json::parse(read_file(file)); }

// GoogleTest constructs a new fixture for each test, so every test has its own build and may add
// files to it. Members are initialised in the order declared, and the later ones use the earlier:
// temp must stay first and build must come before encoded.
class PublishRelease : public ::testing::Test {
protected:
    TempDir temp;
    fs::path build = temp / "build";
    fs::path output = temp / "release";
    // Initialising this member is what writes the build to disk. The map sorts its keys by byte,
    // so walking it gives the order a manifest must have: "100%.txt", then "Kestrune.exe", then
    // "bin/level.lnk".
    std::map<std::string, std::string> encoded = make_game_build(build);

    // Puts the extra options between the fixed ones and the two folders. Asking for three jobs
    // means the order checks in the tests also apply to a run that may share out its work.
    ProgramResult publish(std::vector<std::string> extra) {
        std::vector<std::string> arguments{"--game-version", "1.4.0", "--base-url", base_url, "--jobs", "3"};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        arguments.push_back(path_to_utf8(build));
        arguments.push_back(path_to_utf8(output));
        return run_publish(arguments);
    }
};

TEST_F(PublishRelease, FileByFileManifestListsEveryFileWithItsAddressAndDigest) {
    const ProgramResult result = publish({});
    ASSERT_EQ(result.exit_code, 0) << result.err;

    const Json manifest = read_manifest(output / "version.json");
    EXPECT_EQ(manifest_version_text(manifest), "1.4.0");
    EXPECT_EQ(manifest_launch(manifest), "Kestrune.exe");
    EXPECT_FALSE(has_zip_package(manifest));

    std::vector<std::string> paths;
    for (const Json& entry : manifest_files(manifest)) {
        const std::string path = required_string(entry, "path");
        paths.push_back(path);
        SCOPED_TRACE(path);
        EXPECT_TRUE(path_is_contained(temp / "game", path));
        ASSERT_TRUE(encoded.contains(path));
        EXPECT_EQ(required_string(entry, "url"), base_url + "/" + encoded[path]);
        const std::string digest = required_string(entry, "sha256");
        EXPECT_EQ(digest, calculate_sha256(join_relative(build, path)));
        EXPECT_TRUE(file_is_valid(join_relative(output / "files", path), digest));  // the laid-out copy
        EXPECT_EQ(declared_size(entry), fs::file_size(join_relative(build, path)));
        EXPECT_FALSE(entry.contains("unpacked_size"));
        expect_chunk_index(entry, join_relative(output / "files", path),
                           join_relative(output / "files", chunk_index_path(path)));
    }
    std::vector<std::string> expected;
    for (const auto& [path, address] : encoded) expected.push_back(path);
    EXPECT_EQ(paths, expected);  // every file once, in byte order

    // Nothing else: the copies and the indexes of the two large ones (a file and a link to it).
    std::set<std::string> laid_out;
    for (const auto& [path, bytes] : tree_contents(output / "files")) laid_out.insert(path);
    std::set<std::string> published(paths.begin(), paths.end());
    published.insert({"data/levels/level 1.dat.chunks", "bin/level.lnk.chunks"});
    EXPECT_EQ(laid_out, published);
}

TEST_F(PublishRelease, NoCopyListsWhereEachBuildFileIsUploaded) {
    const ProgramResult result = publish({"--no-copy"});
    ASSERT_EQ(result.exit_code, 0) << result.err;

    const Json manifest = read_manifest(output / "version.json");
    std::istringstream lines(result.out);
    std::set<std::string> indexes;
    for (const Json& entry : manifest_files(manifest)) {
        const std::string path = required_string(entry, "path");
        std::string line;
        ASSERT_TRUE(std::getline(lines, line)) << path;
        EXPECT_EQ(line, path_to_utf8(build / path_from_utf8(path)) + "\t" + required_string(entry, "url"));
        EXPECT_TRUE(file_is_valid(build / path_from_utf8(path), required_string(entry, "sha256"))) << path;
        // A large file's index is cut from the build's file, written into the output and listed after it.
        const fs::path index = join_relative(output / "files", chunk_index_path(path));
        expect_chunk_index(entry, join_relative(build, path), index);
        if (!entry.contains("chunks")) continue;
        indexes.insert(chunk_index_path(path));
        ASSERT_TRUE(std::getline(lines, line)) << path;
        EXPECT_EQ(line, path_to_utf8(index) + "\t" + required_string(entry["chunks"], "url"));
    }
    // Then only the line that says what was written, without a tab.
    std::string extra;
    ASSERT_TRUE(std::getline(lines, extra));
    EXPECT_EQ(extra, "kestrune-publish: release 1.4.0 written to " + path_to_utf8(output) + ", unsigned");
    EXPECT_FALSE(std::getline(lines, extra)) << extra;

    std::set<std::string> written;  // no copies, only the indexes
    for (const auto& [path, bytes] : tree_contents(output / "files")) written.insert(path);
    EXPECT_EQ(written, indexes);
    EXPECT_EQ(indexes.size(), 2u);
}

TEST_F(PublishRelease, ArchiveExtractsBackToTheBuildByteForByte) {
    // An archive has no chunk indexes, so a name like that of one is the game's own business.
    write_file(build / "data/levels/level 1.dat.chunks", "the game's");
    encoded["data/levels/level 1.dat.chunks"] = "";
    const ProgramResult result = publish({"--archive", "--launch", "Kestrune.exe"});
    ASSERT_EQ(result.exit_code, 0) << result.err;

    const Json manifest = read_manifest(output / "version.json");
    ASSERT_TRUE(has_zip_package(manifest));
    const Json files = manifest_files(manifest);
    ASSERT_EQ(files.size(), 1u);
    const Json& entry = files[0];
    EXPECT_FALSE(entry.contains("chunks"));
    EXPECT_EQ(tree_contents(output).size(), 2u);  // version.json and files/Kestrune.zip
    EXPECT_EQ(required_string(entry, "path"), "Kestrune.zip");
    EXPECT_EQ(required_string(entry, "url"), base_url + "/Kestrune.zip");
    EXPECT_EQ(required_string(entry, "type"), "zip");
    const fs::path archive = output / "files" / "Kestrune.zip";
    EXPECT_TRUE(file_is_valid(archive, required_string(entry, "sha256")));
    // What is downloaded, and what its members take once extracted (the link counts as its target).
    EXPECT_EQ(declared_size(entry), fs::file_size(archive));
    std::uint64_t unpacked = 0;
    for (const auto& [path, bytes] : tree_contents(build)) unpacked += bytes.size();
    EXPECT_EQ(declared_unpacked_size(entry), unpacked);

    safe_extract_zip(archive, temp / "game");
    EXPECT_EQ(tree_contents(temp / "game"), tree_contents(build));

    // Members in byte order of their paths, deflated, the accented name flagged as UTF-8 (read
    // strictly, an unflagged name would come back as code page 437).
    int error = 0;
    zip_t* zip = zip_open(path_to_utf8(archive).c_str(), ZIP_RDONLY, &error);
    ASSERT_NE(zip, nullptr);
    std::vector<std::string> names;
    for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        names.push_back(zip_get_name(zip, index, ZIP_FL_ENC_STRICT));
        zip_stat_t stat;
        ASSERT_EQ(zip_stat_index(zip, index, 0, &stat), 0);
        EXPECT_EQ(stat.comp_method, ZIP_CM_DEFLATE) << names.back();
    }
    zip_discard(zip);
    std::vector<std::string> expected;
    for (const auto& [path, address] : encoded) expected.push_back(path);
    EXPECT_EQ(names, expected);
}

}  // namespace
}  // namespace kestrune::test
