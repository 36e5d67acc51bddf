// What a broken release or a hostile site must not achieve: an https request led to plain http,
// an answer that inflates past what is held in memory, a manifest nested deep enough to exhaust a
// 1 MiB stack, and a manifest that no run can satisfy. Against the real server on loopback.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <sstream>

#include "foundation/json_file.h"
#include "foundation/json_parse.h"
#include "foundation/settings.h"
#include "support/error_of.h"
#include "support/recording_reporter.h"
#include "support/release_fixture.h"
#include "support/small_stack.h"
#include "transfer/download.h"
#include "update/archive.h"
#include "update/archive_fixtures.h"
#include "update/install_run.h"
#include "update/manifest.h"
#include "update/status_check.h"

namespace kestrune {
namespace {

using Json = nlohmann::ordered_json;
using ::testing::HasSubstr;
namespace fs = std::filesystem;

using test::error_of;

// --- https never leads to http -------------------------------------------------------------

class HttpsToHttp : public ::testing::Test {
protected:
    // Sets up two servers: `plain` holds the content over http, and `site` answers over https with
    // nothing but redirects to it. `plain` is started before its addresses are put into those
    // redirects. The installed exe written last is the marker that a refused archive must leave
    // alone.
    HttpsToHttp() {
        test::make_zip(where.root.path() / "game.zip", {{"Kestrune.exe", "swapped exe"}});
        archive = test::read_file(where.root.path() / "game.zip");
        // One route takes every path and counts the request before answering, so even a request
        // for an unexpected address shows up in plain_requests. Apart from the manifest, each path
        // gets the zip's bytes, /file included.
        plain.routes().Get(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res) {
            ++plain_requests;
            res.set_content(req.path == "/version.json" ? R"({"version": "6.6.6"})" : archive,
                            "application/octet-stream");
        });
        plain.start();
        // The launcher's site: each of its addresses answers with a redirect to the plain server.
        site.add_redirect("/launcher/version.json", plain.url("/version.json"));
        site.add_redirect("/file", plain.url("/file"));
        site.add_redirect("/game.zip", plain.url("/game.zip"));
        site.start();
        site.use_as_site();
        test::write_file(get_game_dir() / "Kestrune.exe", "installed exe");
    }

    test::TempLocations where;
    // This string and the counter are declared before the servers because the plain server's
    // handler uses both. Members are destroyed in reverse order, so they outlive it. The counter
    // is atomic since the handler runs on the server's own threads.
    std::string archive;
    std::atomic<int> plain_requests{0};
    test::HttpsServer plain{test::ServerKind::plain_http};
    test::HttpsServer site;
};

TEST_F(HttpsToHttp, RefusedForTheManifestAFileAndAnArchiveNamingBothAddresses) {
    const fs::path file = where.root.path() / "downloaded.bin";
    struct Case {
        const char* what;
        std::string path;
        std::string target;
        std::function<void()> call;
    };
    // `path` is the address asked for on the https site and `target` the one it redirects to. They
    // differ for the manifest, which is /launcher/version.json on one and /version.json on the
    // other.
    const std::vector<Case> cases = {
        {"manifest", "/launcher/version.json", "/version.json", [] { get_remote_version(); }},
        {"file", "/file", "/file", [&] { download_file(site.url("/file"), file); }},
        {"archive", "/game.zip", "/game.zip",
         [&] {
             // The digest given is the true one of the archive on the plain server. A digest
             // mismatch therefore cannot be what stops this install, which leaves the redirect as
             // the reason.
             install_zip_package(
                 {{"path", "game.zip"}, {"url", site.url("/game.zip")}, {"sha256", test::sha256_hex(archive)}}, "en");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_THAT(error_of(c.call),
                    HasSubstr("Refused the redirect from " + site.url(c.path) + " to " + plain.url(c.target)));
    }
    // Zero requests after the three calls shows that the redirect is refused before it is
    // followed, not after the answer has come back.
    EXPECT_EQ(plain_requests, 0);
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(test::read_file(get_game_dir() / "Kestrune.exe"), "installed exe");
}

TEST_F(HttpsToHttp, TheStatusCheckFailsWithoutFetchingThePlainManifest) {
    LauncherState state{"en"};
    test::RecordingReporter panel;
    check_status(state, panel);
    // The status stays general, while the error box names both the address asked for and the one
    // it led to.
    EXPECT_EQ(panel.last("status:"), "Unable to check for updates.");
    EXPECT_THAT(panel.last("error:"), HasSubstr(site.url("/launcher/version.json")));
    EXPECT_THAT(panel.last("error:"), HasSubstr(plain.url("/version.json")));
    EXPECT_EQ(plain_requests, 0);
}

TEST_F(HttpsToHttp, AnAddressThatStartsPlainMayStayPlain) {
    // Files that an https manifest names by http address are covered by its digests.
    test::HttpsServer plain_site{test::ServerKind::plain_http};
    plain_site.add_redirect("/file", plain.url("/file"));
    plain_site.start();
    const fs::path file = where.root.path() / "plain.bin";
    // Here both hops are plain http, so the redirect is followed and the file holds what the plain
    // server gives for /file, the archive's bytes.
    download_file(plain_site.url("/file"), file);
    EXPECT_EQ(test::read_file(file), archive);
}

// --- bodies held in memory -----------------------------------------------------------------

// `size` bytes of spaces, gzip-compressed piece by piece so the test never holds them whole.
std::string gzip_of_spaces(std::size_t size) {
    // Zeroed fields leave the allocator pointers null, which tells zlib to use its own.
    z_stream stream{};
    // 15 is the largest window, and adding 16 asks zlib for a gzip header and trailer in place of
    // its own format, to match the Content-Encoding sent later.
    EXPECT_EQ(deflateInit2(&stream, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY), Z_OK);
    std::string input(1 << 20, ' ');
    std::string output;
    std::string piece(1 << 16, '\0');
    // The same 1 MiB of spaces is fed again and again. For 2.5 MiB the passes take 1, 1 and 0.5
    // MiB, and only the third, where 2 + 1 reaches 2.5, gets Z_FINISH, which writes the trailer. A
    // size of 0 skips the loop and gives an empty string.
    for (std::size_t done = 0; done < size; done += input.size()) {
        stream.next_in = reinterpret_cast<Bytef*>(input.data());
        stream.avail_in = static_cast<uInt>(std::min(input.size(), size - done));
        const int flush = done + input.size() >= size ? Z_FINISH : Z_NO_FLUSH;
        // A completely filled output piece means deflate may have more waiting, so it is called
        // again until it leaves room. Stopping earlier would lose compressed bytes.
        do {
            stream.next_out = reinterpret_cast<Bytef*>(piece.data());
            stream.avail_out = static_cast<uInt>(piece.size());
            deflate(&stream, flush);
            output.append(piece.data(), piece.size() - stream.avail_out);
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);
    return output;
}

// Resident memory of this process, and its peak since the last reset, in bytes.
std::size_t status_bytes(const std::string& key) {
    // The lines look like "VmRSS:   1234 kB". The number is read past the leading spaces and up to
    // the unit, then turned into bytes, here 1263616. Matching the colon as well keeps a key from
    // matching a longer name.
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(key + ":", 0) == 0) return std::stoull(line.substr(key.size() + 1)) * 1024;
    return 0;
}

TEST(BodyLimit, AGzipAnswerInflatingPastTheLimitFailsTheCheckWithinTheLimitsMemory) {
    test::ReleaseSite site;
    // Built before the peak is reset, so that the memory used for compressing does not count
    // towards the check.
    const std::string bomb = gzip_of_spaces(max_body_bytes * 2);  // 128 MiB inflated, about 130 KB sent
    test::HttpsServer server;
    server.routes().Get("/launcher/version.json", [&](const httplib::Request&, httplib::Response& res) {
        res.set_header("Content-Encoding", "gzip");
        res.set_content(bomb, "application/json");
    });
    server.start();
    server.use_as_site();
    LauncherState state{"en"};
    test::RecordingReporter panel;

    // The kernel's peak (VmHWM) restarts from the present resident size.
    std::ofstream("/proc/self/clear_refs") << "5";
    // The order matters: reset the peak, read the present size, run the check, read the peak. The
    // difference is then what the check added.
    const std::size_t before = status_bytes("VmRSS");
    check_status(state, panel);
    // The growth allowed below is 64 + 16 = 80 MiB. Holding the whole 128 MiB body would go past
    // that, even if the check failed with the right message afterwards.
    const std::size_t peak = status_bytes("VmHWM");

    EXPECT_EQ(panel.last("status:"), "Unable to check for updates.");
    EXPECT_THAT(panel.last("error:"), HasSubstr(server.url("/launcher/version.json") + " is larger than 64 MiB"));
#if !defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer keeps freed memory in quarantine, so resident memory says nothing there.
    EXPECT_LE(peak - before, max_body_bytes + (16u << 20)) << "peak grew by " << (peak - before) / 1048576 << " MiB";
#endif
}

TEST(BodyLimit, ABodyOfExactlyTheLimitIsKept) {
    test::HttpsServer server;
    // Both bodies are sent compressed, so it is the inflated size that is held against the limit.
    // The limit itself is still accepted and one byte more is refused.
    server.add_gzip("/full", std::string(max_body_bytes, 'x'));
    server.add_gzip("/one-more", std::string(max_body_bytes + 1, 'x'));
    server.start();
    server.use_as_site();
    EXPECT_EQ(http_get(server.url("/full")).body.size(), max_body_bytes);
    EXPECT_THAT(error_of([&] { http_get(server.url("/one-more")); }),
                HasSubstr(server.url("/one-more") + " is larger than 64 MiB"));
}

// --- nesting depth -------------------------------------------------------------------------

std::string nested(int levels, const std::string& inner = "1") {
    // The innermost value sits inside `levels` arrays: nested(2) gives "[[1]]".
    return std::string(static_cast<std::size_t>(levels), '[') + inner +
           std::string(static_cast<std::size_t>(levels), ']');
}

TEST(JsonDepth, TheDeepestAllowedManifestIsHandledOnA1MiBStackAndOneLevelMoreIsRefused) {
    test::TempLocations where;
    // "files" -> list -> entry -> "extract" and "path" at the limit: every reader of the manifest walks it.
    const std::string deep = nested(max_json_depth - 3);
    // The object, the "files" list and the entry take three levels, so 297 arrays inside an entry
    // reach 300 exactly. The version sits directly in the object and reaches 298.
    const std::string manifest_text = R"({"version": )" + deep + R"(, "files": [{"path": "a.zip", "extract": )" +
                                      nested(max_json_depth - 3) + R"(, "url": )" + nested(max_json_depth - 3) + "}]}";
    fs::create_directories(get_game_dir());
    // The values are created, copied, compared and destroyed inside the call, so the recursion in
    // each of these steps has to fit on the small stack too, not just the parsing.
    test::on_small_stack([&] {
        const Json manifest = parse_json(manifest_text);
        const Json copy = manifest;
        EXPECT_EQ(copy, manifest);
        EXPECT_TRUE(has_zip_package(copy));
        // The path ending in .zip marks the entry as an archive, whatever its "extract" holds.
        EXPECT_TRUE(is_zip_package(copy["files"][0]));
        // A version that is not a string comes back as its JSON text, without spaces, which is why
        // it equals `deep`.
        EXPECT_EQ(manifest_version_text(copy), deep);
        EXPECT_EQ(json_text(copy), copy.dump());
        EXPECT_THAT(error_of([&] { required_string(copy["files"][0], "url"); }), HasSubstr("not a string"));
        EXPECT_FALSE(format_json(copy, 2).empty());
        write_local_version(copy);
        EXPECT_FALSE(local_version_matches(copy));  // no `launch`: never matches its own record
    });

    // Both texts are 301 levels deep: the first is arrays alone, the second 300 arrays inside an
    // object. Objects and arrays count alike.
    for (const auto& text : {nested(max_json_depth + 1), "{\"a\": " + nested(max_json_depth) + "}"})
        EXPECT_THAT(error_of([&] { parse_json(text); }), HasSubstr("nests deeper than 300 levels"));
    EXPECT_NO_THROW(parse_json(nested(max_json_depth)));
}

TEST(JsonDepth, FilesNestedTooDeeplyCountAsUnreadable) {
    test::TempLocations where;
    const fs::path file = where.root.path() / "deep.json";
    // One object and 300 arrays make 301 levels, and the file reads as nullopt with no exception.
    // With one array fewer it is 300 and gets read.
    test::write_file(file, "{\"a\": " + nested(max_json_depth) + "}");
    EXPECT_EQ(read_json_object(file), std::nullopt);
    test::write_file(file, "{\"a\": " + nested(max_json_depth - 1) + "}");
    EXPECT_NE(read_json_object(file), std::nullopt);
}

TEST(JsonDepth, TheCheckSaysTheManifestNestsTooDeeply) {
    test::HttpsServer server;
    server.routes().Get("/launcher/version.json", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(nested(200000), "application/json");  // the 400 KB of brackets that once crashed it
    });
    server.start();
    test::TempLocations where;
    server.use_as_site();
    LauncherState state{"en"};
    test::RecordingReporter panel;
    check_status(state, panel);
    // The status is the same as for other failed checks, so the reason has to come from the error
    // box.
    EXPECT_EQ(panel.last("status:"), "Unable to check for updates.");
    EXPECT_THAT(panel.last("error:"), HasSubstr("nests deeper than 300 levels"));
}

// --- manifests no run can satisfy ----------------------------------------------------------

TEST(UnsatisfiableManifest, TheCheckFailsNamingThePathAndNoRunDownloads) {
    struct Case {
        const char* what;
        std::vector<std::string> paths;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"same path twice", {"data/a.pak", "data/a.pak"}, "lists the file \"data/a.pak\" twice"},
        {"same file by another spelling",
         {"data/a.pak", "data\\.\\a.pak"},
         "lists the file \"data\\.\\a.pak\" twice (first as \"data/a.pak\")"},
        {"the version record",
         {"Kestrune.exe", "version_local.json"},
         "\"version_local.json\", the launcher's own version record"},
        {"the version record by another spelling", {"sub/../version_local.json"}, "\"sub/../version_local.json\""},
        // One entry's transfer would land on the other's file between its digest check and its rename.
        {"a file where another file is downloaded",
         {"data/a.pak", "data/a.pak.download"},
         "lists \"data/a.pak.download\", where the launcher downloads \"data/a.pak\" before moving it into place"},
        {"the same listed first, by another spelling",
         {"data\\a.pak.download", "Kestrune.exe", "data/./a.pak"},
         "lists \"data\\a.pak.download\", where the launcher downloads \"data/./a.pak\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::ReleaseSite site;
        Json files = Json::array();
        int n = 0;
        // The counter gives each entry its own body, such as "body 0" and "body 1". A path listed
        // twice therefore asks for two different contents, which no single file could match.
        for (const auto& path : c.paths) files.push_back(site.entry(path, "body " + std::to_string(n++)));
        site.set_manifest({{"version", "2.0"}, {"files", files}});

        LauncherState state{"en"};
        test::RecordingReporter check;
        check_status(state, check);
        EXPECT_EQ(check.last("status:"), "Unable to check for updates.");
        EXPECT_THAT(check.last("error:"), HasSubstr(c.message));

        test::RecordingReporter run;
        // The run returns true although it fails: the value says that it started, and the failure
        // is read from the panel.
        ASSERT_TRUE(install_or_update(state, run, RunServices{}));
        EXPECT_THAT(run.last("error:"), HasSubstr(c.message));
        // No listed file is requested, not even one whose own entry is fine, because the list is
        // judged as a whole before the downloads begin.
        for (const auto& path : c.paths) EXPECT_EQ(site.file_requests(path), 0) << path;
        EXPECT_FALSE(fs::exists(get_local_version_file()));
    }
}

// Windows holds "a.pak.download" and "A.PAK.Download" as one file; Linux as two.
TEST(UnsatisfiableManifest, ADownloadPlaceIsComparedAsThePlatformComparesPaths) {
    const Json manifest = {{"files", {{{"path", "a.pak"}}, {{"path", "A.PAK.Download"}}}}};
    test::TempLocations where;
#ifdef _WIN32
    // Adding ".download" to a.pak gives a.pak.download, which differs from the listed
    // A.PAK.Download in case alone. The error still quotes the name as the manifest spells it.
    EXPECT_THAT(error_of([&] { require_distinct_entry_paths(manifest); }),
                HasSubstr("lists \"A.PAK.Download\", where the launcher downloads \"a.pak\""));
#else
    EXPECT_NO_THROW(require_distinct_entry_paths(manifest));
#endif
}

TEST(UnsatisfiableManifest, AnArchiveReleaseIsJudgedByItsArchiveAlone) {
    // Only the archive is installed from an archive release: its other entries are never written.
    const Json manifest = {
        {"files", {{{"path", "game.zip"}}, {{"path", "version_local.json"}}, {{"path", "game.zip"}}}}};
    test::TempLocations where;
    // In a release without an archive this list would be refused twice over, for naming one path
    // twice and for naming the version record.
    EXPECT_NO_THROW(require_distinct_entry_paths(manifest));
}

}  // namespace
}  // namespace kestrune
