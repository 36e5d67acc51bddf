// The release manifest: its predicates and text forms, containment of its paths, the fetch from a
// real HTTPS server, and the local version record on disk.
#include "update/manifest.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "foundation/settings.h"
#include "support/error_of.h"
#include "support/https_server.h"
#include "support/temp_dir.h"

namespace kestrune {
namespace {

using ::testing::HasSubstr;

// Throws on malformed text, so a typo in a literal below fails its test instead of passing an
// empty value on.
Json parse(const std::string& text) { return Json::parse(text); }

using test::error_of;

TEST(ManifestValues, Truthiness) {
    // Truth goes by type and then by value: zero numbers, the empty string and empty containers
    // are false, while the strings "false" and "0" are true because they are not empty. The
    // fractions guard against narrowing: 0.5 cast to an integer, or 1e-300 cast to a float, would
    // become zero and read as false.
    const std::vector<std::pair<std::string, bool>> cases{
        {"null", false}, {"false", false}, {"0", false},        {"0.0", false},  {"\"\"", false}, {"[]", false},
        {"{}", false},   {"true", true},   {"1", true},         {"-1", true},    {"0.5", true},   {"\"false\"", true},
        {"\"0\"", true}, {"[0]", true},    {"{\"a\":0}", true}, {"1e-300", true}};
    for (const auto& [text, truthy] : cases) EXPECT_EQ(is_truthy(parse(text)), truthy) << text;
}

// These spellings decide more than display: the match with the local record compares text forms,
// so a change in how a number is written can make an installed version look different.
TEST(ManifestValues, TextForm) {
    // Strings lose their quotes, and a floating number keeps a decimal point, so 2 and 2.0 stay
    // apart and 1E2 becomes 100.0. Digits are the shortest that read back to the same double.
    // Fixed notation holds from 0.0001 up to 1e15; 1.5e-5 and 1e16 take an exponent of at least
    // two digits. 18446744073709551615 is the largest unsigned 64-bit value, which a detour
    // through a signed integer or a double would change.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"\"1.2.3\"", "1.2.3"},
        {"\"\"", ""},
        {"2", "2"},
        {"-7", "-7"},
        {"18446744073709551615", "18446744073709551615"},
        {"2.0", "2.0"},
        {"1.10", "1.1"},
        {"0.1", "0.1"},
        {"-2.5", "-2.5"},
        {"1E2", "100.0"},
        {"2.5e-3", "0.0025"},
        {"0.0001", "0.0001"},
        {"1e15", "1000000000000000.0"},
        {"123456.789", "123456.789"},
        {"0.30000000000000004", "0.30000000000000004"},
        {"0.0", "0.0"},
        {"-0.0", "-0.0"},
        {"1e16", "1e+16"},
        {"1.5e-5", "1.5e-05"},
        {"1.7976931348623157e308", "1.7976931348623157e+308"},
        {"true", "true"},
        {"null", "null"},
        {"[1, \"a\"]", "[1,\"a\"]"},
        {"{\"a\": 1}", "{\"a\":1}"},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(json_text(parse(text)), expected) << text;
}

TEST(ManifestValues, ArchiveEntries) {
    // One sign is enough: a truthy extract, a type of archive or zip in any case, or a path or url
    // ending in .zip in any case. The ending is taken from the whole address, so a query after it
    // hides it. Members of the wrong type are passed over without an error, as is an entry that is
    // not an object.
    const std::vector<std::pair<std::string, bool>> cases{
        {R"({"path": "data.bin", "extract": true})", true},
        {R"({"path": "data.bin", "extract": "false"})", true},
        {R"({"path": "data.bin", "extract": 0})", false},
        {R"({"path": "data.bin", "type": "Archive"})", true},
        {R"({"path": "data.bin", "type": "ZIP"})", true},
        {R"({"path": "data.bin", "type": "tar"})", false},
        {R"({"path": "game.ZIP"})", true},
        {R"({"path": "game.zip.bak"})", false},
        {R"({"path": "x", "url": "https://cdn/game.Zip"})", true},
        {R"({"path": "x", "url": "https://cdn/game.zip?token=1"})", false},
        {R"({"path": 5, "type": ["zip"], "url": null})", false},
        {R"({})", false},
        {R"("game.zip")", false},
    };
    for (const auto& [text, archive] : cases) EXPECT_EQ(is_zip_package(parse(text)), archive) << text;

    // A bare string in the list is not an entry and does not count, even when it ends in .zip; it
    // does not stop the search either, since b.zip after it is still found.
    EXPECT_TRUE(has_zip_package(parse(R"({"files": ["loose.zip", {"path": "a"}, {"path": "b.zip"}]})")));
    EXPECT_FALSE(has_zip_package(parse(R"({"files": ["loose.zip", {"path": "a"}]})")));
    EXPECT_FALSE(has_zip_package(parse(R"({"version": "1"})")));
    // Here files is an object, not a list. This predicate answers false, where manifest_files
    // raises for the same mistake.
    EXPECT_FALSE(has_zip_package(parse(R"({"files": {"path": "a.zip"}})")));
}

TEST(ManifestValues, MembersAndDefaults) {
    const Json only_version = parse(R"({"version": "3.1"})");
    EXPECT_EQ(manifest_launch(only_version), "Kestrune.exe");
    EXPECT_EQ(manifest_files(only_version), Json::array());
    EXPECT_EQ(manifest_version_text(only_version), "3.1");
    EXPECT_EQ(manifest_version_text(parse("{}")), "?");
    EXPECT_EQ(manifest_version_text(parse(R"({"version": 2.0})")), "2.0");

    // Defaults stand in only for a missing member. One that is present with the wrong type raises,
    // null included, and the message names the key.
    EXPECT_THAT(error_of([] { manifest_launch(parse(R"({"launch": 5})")); }), HasSubstr("launch"));
    EXPECT_THAT(error_of([] { manifest_launch(parse(R"({"launch": null})")); }), HasSubstr("launch"));
    EXPECT_THAT(error_of([] { manifest_files(parse(R"({"files": {}})")); }), HasSubstr("files"));
    EXPECT_THAT(error_of([] { require_object(parse("[]")); }), HasSubstr("not a JSON object"));

    const Json entry = parse(R"({"path": "a.pak", "size": 3})");
    EXPECT_EQ(required_string(entry, "path"), "a.pak");
    EXPECT_EQ(required_member(entry, "size"), 3);
    // The whole message is compared here, so rewording it breaks this test; the other checks look
    // only for a part.
    EXPECT_EQ(error_of([&] { required_string(entry, "sha256"); }), "Missing key 'sha256' in manifest entry");
    EXPECT_THAT(error_of([&] { required_string(entry, "size"); }), HasSubstr("'size'"));
    // An entry that is a plain string has no members at all, and gets its own message instead of a
    // missing key.
    EXPECT_THAT(error_of([] { required_member(parse("\"a.pak\""), "path"); }), HasSubstr("not a JSON object"));
}

TEST(ManifestPaths, Containment) {
    test::TempDir dir;
    const auto game = dir / "game";
    // Both separators count on every platform, and dot segments are resolved before judging:
    // data/../Kestrune.exe stays inside, data/../../x climbs out. The result must lie below the
    // folder, so the empty path, a dot and data/.., which all come back to the folder itself, are
    // refused. Rooted, share and drive forms are refused too, including C:x, which Windows takes
    // relative to the current folder of that drive.
    const std::vector<std::pair<std::string, bool>> cases{
        {"Kestrune.exe", true},
        {"data/level1.pak", true},
        {"data\\level1.pak", true},
        {"data/../Kestrune.exe", true},
        {"./Kestrune.exe", true},
        {"", false},
        {".", false},
        {"data/..", false},
        {"..", false},
        {"../game2/x", false},
        {"..\\x", false},
        {"data/../../x", false},
        {"/etc/passwd", false},
        {"\\Windows\\x", false},
        {"\\\\server\\share\\x", false},
        {"C:\\x", false},
        {"C:x", false},
        {"c:/x", false},
    };
    for (const auto& [path, contained] : cases) EXPECT_EQ(path_is_contained(game, path), contained) << path;
    // A trailing separator on the folder changes nothing, nor does a sibling sharing its name's start.
    EXPECT_TRUE(path_is_contained(dir.path() / "game/", "a"));
    EXPECT_FALSE(path_is_contained(game, "../game-old/a"));

    // The relative path is split at both separators. Without that, data\sub would be a single file
    // name on systems where the backslash is an ordinary character.
    EXPECT_EQ(join_relative(game, "data\\sub/x.pak"), game / "data" / "sub" / "x.pak");
}

// Each test registers its route first and then calls start, directly or through reply, before it
// asks for the manifest.
class ManifestFetchTest : public ::testing::Test {
protected:
    // The server becomes the site only once it has started, so the launcher is not pointed at one
    // that is not running yet.
    void start() {
        server.start();
        server.use_as_site();
    }
    void reply(const std::string& body, const std::string& type, int status = 200) {
        // The captures must be copies: the handler runs when a request arrives, after reply has
        // returned, and references to body and type would dangle by then.
        server.routes().Get("/launcher/version.json", [=](const httplib::Request&, httplib::Response& res) {
            res.status = status;
            res.set_content(body, type);
        });
        start();
    }
    test::HttpsServer server;
};

TEST_F(ManifestFetchTest, ReturnsTheParsedManifestInItsOrder) {
    reply(R"({"version": "1.0", "launch": "K.exe", "files": [], "notes": "Mise à jour"})", "application/json");
    EXPECT_EQ(remote_version_url(), server.url("/launcher/version.json"));
    const Json manifest = get_remote_version();
    // Comparing the dumped text checks the order as well as the values. A container sorted by key
    // would put files first, and escaped output would not keep the accented letter as it stands.
    EXPECT_EQ(manifest.dump(), R"({"version":"1.0","launch":"K.exe","files":[],"notes":"Mise à jour"})");
}

TEST_F(ManifestFetchTest, ErrorStatusesRaiseNamingTheStatus) {
    for (const int status : {404, 500}) {
        // Each status gets a server of its own; the fixture's server is not started in this test.
        // The body is valid JSON, so only the status can be the cause of the error.
        test::HttpsServer failing;
        failing.routes().Get("/launcher/version.json", [=](const httplib::Request&, httplib::Response& res) {
            res.status = status;
            res.set_content("{}", "application/json");
        });
        failing.start();
        failing.use_as_site();
        EXPECT_THAT(error_of([] { get_remote_version(); }), HasSubstr("HTTP error " + std::to_string(status)));
    }
}

TEST_F(ManifestFetchTest, HtmlWithStatus200IsAParseErrorSayingWhatWasRead) {
    reply("<html><body>Maintenance</body></html>", "text/html");
    const std::string error = error_of([] { get_remote_version(); });
    EXPECT_THAT(error, HasSubstr("not valid JSON"));
    // The message quotes the character that could not be read, which shows that a web page came
    // back in place of the manifest.
    EXPECT_THAT(error, HasSubstr("'<'"));
}

TEST_F(ManifestFetchTest, DecodesGzipAndDeclaredCharset) {
    // In ISO-8859-1 the byte e9 is é, but alone it is not valid UTF-8. The body must be unpacked,
    // then converted by its declared charset, and only then parsed; each e9 arrives as the two
    // bytes c3 a9.
    server.add_gzip("/launcher/version.json", "{\"version\": \"\xe9t\xe9\"}", "application/json; charset=iso-8859-1");
    start();
    EXPECT_EQ(get_remote_version()["version"], "\xc3\xa9t\xc3\xa9");
}

// The locations member is built before SetUp runs, so the game folder is already asked for with it
// in place.
class LocalVersionTest : public ::testing::Test {
protected:
    // Writing the record does not create its folder: without this line write_local_version raises,
    // as WriteFailureRaises shows.
    void SetUp() override { std::filesystem::create_directories(get_game_dir()); }
    void write_record(const std::string& text) { test::write_file(get_local_version_file(), text); }
    test::TempLocations locations;
};

TEST_F(LocalVersionTest, RecordIsTheWholeManifestIn2SpaceLayout) {
    write_record(std::string(1000, 'x'));  // longer than the new content: truncated, not overlaid
    write_local_version(parse(R"({"version": "1.0", "launch": "K.exe", "notes": "Été",
        "files": [{"path": "a", "extract": false}], "empty": [], "none": {}, "n": 2.0})"));
    // Compared byte for byte: members keep their order, empty containers stay on one line, 2.0
    // keeps its decimal, accented letters are written as UTF-8 and no newline follows the last
    // brace.
    EXPECT_EQ(test::read_file(get_local_version_file()),
              "{\n"
              "  \"version\": \"1.0\",\n"
              "  \"launch\": \"K.exe\",\n"
              "  \"notes\": \"\xc3\x89t\xc3\xa9\",\n"
              "  \"files\": [\n"
              "    {\n"
              "      \"path\": \"a\",\n"
              "      \"extract\": false\n"
              "    }\n"
              "  ],\n"
              "  \"empty\": [],\n"
              "  \"none\": {},\n"
              "  \"n\": 2.0\n"
              "}");
}

TEST_F(LocalVersionTest, WriteFailureRaises) {
    // Undoes what SetUp made, so the record has no folder to go into. The failure must reach the
    // caller with the file's name in it.
    std::filesystem::remove_all(get_game_dir());
    EXPECT_THAT(error_of([] { write_local_version(parse("{}")); }), HasSubstr("version_local.json"));
}

TEST_F(LocalVersionTest, MatchComparesTextFormsOfVersionAndLaunch) {
    struct Case {
        const char* record;  // nullptr: no record file
        const char* manifest;
        bool matches;
    };
    // Version "2" matches the number 2 but not 2.0, whose text is "2.0". A differing files list
    // does not matter. A manifest without launch counts as Kestrune.exe, but a record without
    // launch gets no such default, so equal texts lacking it do not match. A missing, truncated or
    // non-object record gives false without an error, and so does a manifest that is not an
    // object.
    const std::vector<Case> cases{
        {R"({"version": "2", "launch": "K.exe"})", R"({"version": 2, "launch": "K.exe"})", true},
        {R"({"version": "2.0", "launch": "K.exe"})", R"({"version": 2.0, "launch": "K.exe"})", true},
        {R"({"version": "2", "launch": "K.exe"})", R"({"version": 2.0, "launch": "K.exe"})", false},
        {R"({"version": "1", "launch": "K.exe", "files": []})", R"({"version": "1", "launch": "K.exe", "files": [1]})",
         true},
        {R"({"version": "1", "launch": "K.exe"})", R"({"version": "2", "launch": "K.exe"})", false},
        {R"({"version": "1", "launch": "K.exe"})", R"({"version": "1", "launch": "L.exe"})", false},
        {R"({"launch": "K.exe"})", R"({"launch": "K.exe"})", true},
        {R"({"version": "1"})", R"({"version": "1"})", false},
        {R"({"version": "1", "launch": "Kestrune.exe"})", R"({"version": "1"})", true},
        {nullptr, R"({"version": "1", "launch": "K.exe"})", false},
        {R"(["version", "1"])", R"({"version": "1", "launch": "K.exe"})", false},
        {R"({"version": "1", "launch": )", R"({"version": "1", "launch": "K.exe"})", false},
        {R"({"version": "1", "launch": "K.exe"})", R"(["not", "an", "object"])", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.record ? c.record : "(none)") + " vs " + c.manifest);
        // The rows share one record path, so the file of the row before must go or the row without
        // a record would read it. Removing a file that is not there is no error, which covers the
        // first row.
        std::filesystem::remove(get_local_version_file());
        if (c.record) write_record(c.record);
        EXPECT_EQ(local_version_matches(parse(c.manifest)), c.matches);
    }
}

TEST_F(LocalVersionTest, ManifestWithoutLaunchNeverMatchesItsOwnRecord) {
    const Json manifest = parse(R"({"version": "1", "files": [{"path": "g.zip"}]})");
    // The record holds the manifest as given, without the default launch filled in. The comparison
    // then sets Kestrune.exe from the manifest against nothing from the record.
    write_local_version(manifest);
    EXPECT_FALSE(local_version_matches(manifest));
}

TEST_F(LocalVersionTest, UnreadableRecordIsNoMatchAndNoError) {
    std::filesystem::create_directories(get_local_version_file());  // a folder where the file should be
    // The path exists, so a test for existence alone would not do: failing to read it has to count
    // as having no record.
    EXPECT_FALSE(local_version_matches(parse(R"({"version": "1"})")));
}

}  // namespace
}  // namespace kestrune
