// Installing archive releases from a real HTTPS server on loopback into a temporary installation
// folder, and what each failure leaves in the game and downloads folders.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "foundation/settings.h"
#include "support/https_server.h"
#include "support/temp_dir.h"
#include "update/archive.h"
#include "update/archive_fixtures.h"
#include "transfer/hashing.h"

namespace kestrune {
namespace {

using test::make_zip;
using test::read_file;
using test::tree_of;
using test::write_file;
namespace fs = std::filesystem;

// Runs install_zip_package end to end: archives are built on disk, held as bytes in `served`,
// offered by a local HTTPS server and installed over a small old game. SetUp fills `served` first,
// then registers one route per body, starts the server and writes the old game files. Tests build
// a manifest entry with entry_for, which takes the digest from the same bytes the server sends,
// and then change what they need to fail. Results are judged by listing the game and downloads
// folders and by the error text that install_error returns.
class InstallZipPackage : public ::testing::Test {
protected:
    void SetUp() override {
        // The backslash in the member name is deliberate: the install has to turn it into a
        // folder, so the tests expect "data/" and "data/level.dat".
        serve("/packs/game.zip", {{"Kestrune.exe", "new exe"}, {"data\\level.dat", "new level"}});
        serve("/v2/game.zip", {{"Kestrune.exe", "exe 2"}});
        // The bad name sits between two good ones, so an install that wrote members before
        // checking them all would already have replaced Kestrune.exe.
        serve("/hostile.zip", {{"Kestrune.exe", "new exe"}, {"../escape.txt", "out"}, {"after.txt", "after"}});
        served["/not-a-zip.zip"] = "no archive here";
        // Needs the body served above. The cut removes the end record that a ZIP reader looks for
        // first. The archive must stay longer than 200 bytes, or the unsigned subtraction wraps
        // and substr returns it whole.
        served["/cut.zip"] = served["/packs/game.zip"].substr(0, served["/packs/game.zip"].size() - 200);
        serve_damaged("/damaged.zip");
        // Bodies added to `served` after this loop get no route. A path without one, such as
        // /nowhere.zip, is answered with 404.
        for (const auto& [route, body] : served)
            server.routes().Get(route, [body = body](const httplib::Request&, httplib::Response& res) {
                res.set_content(body, "application/zip");
            });
        server.start();
        server.use_as_site();

        write_file(game / "Kestrune.exe", "old exe");
        write_file(game / "old_only.txt", "old");
        write_file(game / "version_local.json", "{}");
    }

    void serve(const std::string& route, const std::vector<test::ZipEntry>& members) {
        const auto file = locations.root / "made.zip";
        // Every call reuses made.zip, which make_zip truncates, so the bytes are read back before
        // the next archive is made.
        make_zip(file, members);
        served[route] = read_file(file);
    }

    // A stored member whose content lost one byte after the archive was made: only its CRC-32 tells.
    void serve_damaged(const std::string& route) {
        const auto file = locations.root / "damaged.zip";
        make_zip(file, {{"Kestrune.exe", "new exe", ZIP_FL_ENC_UTF_8, ZIP_CM_STORE},
                        {"data/level.dat", "level-content-level-content", ZIP_FL_ENC_UTF_8, ZIP_CM_STORE}});
        std::string bytes = read_file(file);
        // Storing keeps this text literal in the archive, and the member name holds "level.dat",
        // so the first match is the content. Replacing a byte leaves sizes and offsets in
        // agreement.
        bytes[bytes.find("level-content")] = 'L';
        served[route] = bytes;
    }

    // An archive entry of the manifest for a served route, with the digest of what is served.
    nlohmann::ordered_json entry_for(const std::string& path, const std::string& route) {
        // The digest matches even for a cut or damaged body, so such an install gets past the
        // digest check and fails on the archive itself. A route missing from `served` throws here.
        const auto file = locations.root / "digest.bin";
        write_file(file, served.at(route));
        return {{"path", path}, {"url", server.url(route)}, {"sha256", calculate_sha256(file)}};
    }

    // No language: the one the launcher saved.
    std::string install_error(const nlohmann::ordered_json& entry, std::optional<std::string> language = "en") {
        try {
            if (language)
                install_zip_package(entry, *language);
            else
                install_zip_package(entry);
        } catch (const std::exception& error) {
            return error.what();
        }
        // Contains none of the messages the tests look for, so an install that wrongly succeeds
        // fails the expectation.
        return "no error";
    }

    // Must stay ahead of `game` and `downloads`: members are initialized in declaration order, and
    // those two ask for their folders while the fixture is built.
    test::TempLocations locations;
    test::HttpsServer server;
    std::map<std::string, std::string> served;  // route -> body
    const fs::path game = get_game_dir();
    const fs::path downloads = get_downloads_dir();
    // Kept in the byte order tree_of sorts by, capitals first, because the two lists are compared
    // directly.
    const std::vector<std::string> old_game = {"Kestrune.exe", "old_only.txt", "version_local.json"};
};

TEST_F(InstallZipPackage, ReplacesTheGameFolderAndKeepsTheArchiveInTheDownloadsFolder) {
    // A stale file under the name the download will use: the body check below fails if it is kept.
    write_file(downloads / "game.zip", "an archive of an earlier installation");

    install_zip_package(entry_for("packs/game.zip", "/packs/game.zip"), "en");

    EXPECT_EQ(tree_of(game), (std::vector<std::string>{"Kestrune.exe", "data/", "data/level.dat"}));
    EXPECT_EQ(read_file(game / "data" / "level.dat"), "new level");
    EXPECT_EQ(downloads, get_game_dir().parent_path() / "_downloads");
    EXPECT_EQ(tree_of(downloads), std::vector<std::string>{"game.zip"});
    EXPECT_EQ(read_file(downloads / "game.zip"), served["/packs/game.zip"]);

    // A later archive of the same file name replaces the first; a path ending with a separator
    // is kept as "Kestrune.zip".
    install_zip_package(entry_for("release\\game.zip", "/v2/game.zip"), "en");
    install_zip_package(entry_for("releases/", "/v2/game.zip"), "en");

    // The "data/" folder of the first install is gone too, so each install replaces the folder
    // rather than merging into it.
    EXPECT_EQ(tree_of(game), std::vector<std::string>{"Kestrune.exe"});
    EXPECT_EQ(read_file(game / "Kestrune.exe"), "exe 2");
    EXPECT_EQ(tree_of(downloads), (std::vector<std::string>{"Kestrune.zip", "game.zip"}));
    EXPECT_EQ(read_file(downloads / "game.zip"), served["/v2/game.zip"]);
}

TEST_F(InstallZipPackage, DigestMismatchNamesTheEntryAndLeavesTheGameFolderAlone) {
    auto entry = entry_for("packs/game.zip", "/packs/game.zip");
    entry["sha256"] = std::string(64, '0');

    EXPECT_EQ(install_error(entry, "fr"), "Fichier invalide : packs/game.zip");
    EXPECT_EQ(install_error(entry, "en"), "Invalid file: packs/game.zip");
    // Saved only now, so the last call, which passes no language, can get its French text only
    // from this setting.
    set_launcher_language("fr");
    EXPECT_EQ(install_error(entry, std::nullopt), "Fichier invalide : packs/game.zip");

    EXPECT_EQ(tree_of(game), old_game);
    // The rejected download stays in the downloads folder.
    EXPECT_EQ(read_file(downloads / "game.zip"), served["/packs/game.zip"]);
}

struct FailedInstall {
    const char* what;
    std::function<nlohmann::ordered_json(nlohmann::ordered_json)> change;  // of the good entry
    const char* message_part;
    std::vector<std::string> game_afterwards;
};

TEST_F(InstallZipPackage, LeavesTheGameFolderAsEachFailureDescribes) {
    const auto good = entry_for("packs/game.zip", "/packs/game.zip");
    // Ignores the good entry and builds a new one for another body, with that body's own digest
    // but the same path, so the archive is still called game.zip.
    const auto to = [this](const std::string& route) {
        return [this, route](nlohmann::ordered_json) { return entry_for("packs/game.zip", route); };
    };
    const std::vector<FailedInstall> cases = {
        {"no sha256",
         [](nlohmann::ordered_json entry) {
             entry.erase("sha256");
             return entry;
         },
         "sha256", old_game},
        // Another release's archive: the one kept in the downloads folder is not it.
        {"download refused",
         [this](nlohmann::ordered_json entry) {
             entry["url"] = server.url("/nowhere.zip");
             entry["sha256"] = std::string(64, 'a');
             return entry;
         },
         "404", old_game},
        // Whatever reading the archive shows is found before the game folder is emptied.
        {"not a ZIP archive", to("/not-a-zip.zip"), "Not a zip archive", old_game},
        {"cut 200 bytes short", to("/cut.zip"), "game.zip", old_game},
        {"member outside the game folder, after a good one", to("/hostile.zip"), "Archive ZIP invalide : ../escape.txt",
         old_game},
        {"damaged member", to("/damaged.zip"), "data/level.dat", old_game},
    };
    for (const auto& failure : cases) {
        SCOPED_TRACE(failure.what);
        // Every case starts with a good game.zip in the downloads folder, whatever the case before
        // left there. The game folder is then rebuilt with the old names, so any touch by the
        // failing install shows.
        install_zip_package(entry_for("packs/game.zip", "/packs/game.zip"), "en");
        fs::remove_all(game);
        for (const auto& name : old_game) write_file(game / name, "old");

        EXPECT_THAT(install_error(failure.change(good)), ::testing::HasSubstr(failure.message_part));
        EXPECT_EQ(tree_of(game), failure.game_afterwards);
        // With three old files the total is 6, so a temporary file or folder left behind by a
        // failed install breaks the count.
        EXPECT_EQ(tree_of(get_install_dir()).size(),
                  3 + failure.game_afterwards.size());  // game/, _downloads/, game.zip
    }
}

TEST(ZipArchiveFileName, IsTheLastComponentOfTheEntryPath) {
    // Slash, backslash and the drive colon all end a component, on every platform. When nothing
    // usable follows, as with "C:", "." or "packs/..", the fixed name stands in. UTF-8 bytes pass
    // through unchanged.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"game.zip", "game.zip"},
        {"packs/game.zip", "game.zip"},
        {"packs\\win\\game.zip", "game.zip"},
        {"C:game.zip", "game.zip"},
        {"C:\\packs\\b.zip", "b.zip"},
        {"packs/", "Kestrune.zip"},
        {"packs\\", "Kestrune.zip"},
        {"", "Kestrune.zip"},
        {"C:", "Kestrune.zip"},
        {"packs/..", "Kestrune.zip"},
        {".", "Kestrune.zip"},
        {"v1.2/r\xc3\xa9sum\xc3\xa9.zip", "r\xc3\xa9sum\xc3\xa9.zip"},
    };
    for (const auto& [path, name] : cases) EXPECT_EQ(zip_archive_file_name(path), name) << path;
}

}  // namespace
}  // namespace kestrune
