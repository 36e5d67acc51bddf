// Downloads that go on where they stopped, against a real HTTPS server that serves ranges with
// ETag and If-Range as nginx does, cuts connections and counts the bytes it sends. Every case runs
// for the single download the archive uses and for the parallel downloads of whole files.
#include <gtest/gtest.h>

#include <functional>

#include "support/https_server.h"
#include "support/random_bytes.h"
#include "support/release_fixture.h"
#include "support/temp_dir.h"
#include "transfer/parallel_downloads.h"
#include "transfer/resumable_download.h"
#include "transfer/resume_record.h"

namespace kestrune {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// What a download tells as it goes: the bytes an earlier run kept, the new bytes, the length named.
struct Told {
    std::uint64_t kept = 0;
    std::uint64_t new_bytes = 0;
    long long length = -1;
};

using Fetch = std::function<bool(const std::string& url, const fs::path& destination, const std::string& sha256,
                                 const HttpOptions& options, Told& told)>;

struct FetchKind {
    const char* name;
    Fetch fetch;
};

const FetchKind single{"single", [](const std::string& url, const fs::path& destination, const std::string& sha256,
                                    const HttpOptions& options, Told& told) {
                           std::uint64_t so_far = 0;  // of this try
                           return download_resumable(
                               url, destination, sha256, options,
                               [&](std::uint64_t received, long long length) {
                                   if (received < so_far) so_far = 0;
                                   told.new_bytes += received - so_far;
                                   so_far = received;
                                   told.length = length;
                               },
                               [&](std::uint64_t kept) { told.kept += kept; });
                       }};
const FetchKind parallel{"parallel", [](const std::string& url, const fs::path& destination, const std::string& sha256,
                                        const HttpOptions& options, Told& told) {
                             ParallelDownloads downloads(2, options);
                             FileDownload download{url, destination, sha256};
                             download.pieces = [&](std::size_t size, long long length) {
                                 told.new_bytes += size;
                                 told.length = length;
                             };
                             download.kept = [&](std::uint64_t kept) { told.kept += kept; };
                             downloads.add(7, std::move(download));
                             return downloads.wait(7);
                         }};

HttpOptions with_retries(int tries, std::chrono::milliseconds pause = 5ms) {
    HttpOptions options{5s, 5s};
    options.drop_retries = {tries, pause};
    return options;
}

fs::path partial_of(const fs::path& destination) { return temporary_download_path(destination); }

class ResumeTest : public ::testing::TestWithParam<FetchKind> {
protected:
    ResumeTest() {
        file = server.add_served_file("/game.pak", body);
        other_address = server.add_served_file("/moved/game.pak", body);
        server.start();
        server.use_as_site();
    }

    // The first run: the connection drops after `kept` bytes and is not tried again, as when the
    // launcher is closed there. Leaves the partial file and its record.
    void first_run_cut_at(std::size_t kept) {
        file->set_faults({kept, 1});
        EXPECT_THROW(fetch(server.url("/game.pak"), digest, with_retries(0)), HttpError);
        ASSERT_EQ(fs::file_size(partial_of(destination)), kept);
        file->set_faults({});
        file->clear_counts();
    }

    bool fetch(const std::string& url, const std::string& sha256, const HttpOptions& options = with_retries(4)) {
        told = {};
        return GetParam().fetch(url, destination, sha256, options, told);
    }

    const std::string body = test::random_bytes(3 * 1048576 + 4321, 44);
    const std::string digest = test::sha256_hex(body);
    const std::size_t half = body.size() / 2;
    test::TempDir dir;
    const fs::path destination = dir / "game" / "data" / "game.pak";
    test::HttpsServer server;
    std::shared_ptr<test::ServedFile> file, other_address;
    Told told;  // by the last fetch
};

INSTANTIATE_TEST_SUITE_P(BothPaths, ResumeTest, ::testing::Values(single, parallel),
                         [](const auto& info) { return std::string(info.param.name); });

// What lies beside the partial file, and what the site sends, decide whether the kept half is
// believed: only exactly the missing bytes are fetched when everything still fits; anything else
// starts afresh, at the cost of bytes, never of a wrong file.
TEST_P(ResumeTest, KeptBytesAreBelievedOnlyForTheSameAddressDigestAndBody) {
    const std::string v1 = "\"v1\"", date = "Tue, 05 Jan 2027 06:00:00 GMT";
    const std::string asked_rest = "bytes=" + std::to_string(half) + "-|" + v1;
    const std::string changed = test::random_bytes(body.size(), 45);
    struct Case {
        const char* name;
        std::function<void()> between;  // what changes between the two runs
        std::string url_path = "/game.pak";
        std::string expected;  // the file the second run must leave
        std::vector<std::string> requests;
        std::optional<std::uint64_t> bytes;  // sent in the second run, when exactly known
        std::string sha256 = {};             // the manifest's digest in the second run; the first's when empty
        std::string first_etag = "\"v1\"";
    };
    std::vector<Case> cases;
    cases.push_back(
        {"nothing changed: exactly the missing bytes", [] {}, "/game.pak", body, {asked_rest}, body.size() - half});
    cases.push_back({"the same body with another validator: sent whole (200), the kept bytes dropped",
                     [&] { file->set(body, "\"v2\"", "Wed, 06 Jan 2027 06:00:00 GMT"); },
                     "/game.pak",
                     body,
                     {asked_rest},
                     body.size()});
    cases.push_back({"another digest in the manifest: not asked to resume",
                     [&] { file->set(changed, "\"v2\"", "Wed, 06 Jan 2027 06:00:00 GMT"); },
                     "/game.pak",
                     changed,
                     {"|"},
                     changed.size(),
                     test::sha256_hex(changed)});
    cases.push_back({"another address: not asked to resume", [] {}, "/moved/game.pak", body, {}, {}});
    cases.push_back({"a site that ignores ranges: the whole body replaces the kept bytes",
                     [&] { file->set_faults({.ignore_ranges = true}); },
                     "/game.pak",
                     body,
                     {asked_rest},
                     body.size()});
    cases.push_back({"a range from another byte: asked again whole",
                     [&] { file->set_faults({.range_first = half - 100}); },
                     "/game.pak",
                     body,
                     {asked_rest, "|"},
                     {}});
    cases.push_back({"another total length: asked again whole",
                     [&] { file->set_faults({.range_total = static_cast<long long>(body.size()) + 1}); },
                     "/game.pak",
                     body,
                     {asked_rest, "|"},
                     {}});
    cases.push_back({"a mangled kept half: resumed, fails its digest, fetched whole once more",
                     [&] {
                         std::string kept = test::read_file(partial_of(destination));
                         kept[1000] ^= 1;
                         test::write_file(partial_of(destination), kept);
                     },
                     "/game.pak",
                     body,
                     {asked_rest, "|"},
                     body.size() - half + body.size()});
    cases.push_back({"a mangled record: not believed",
                     [&] { test::write_file(resume_record_path(destination), "{\"url\": "); },
                     "/game.pak",
                     body,
                     {"|"},
                     body.size()});
    cases.push_back({"a site with only Last-Modified: If-Range names the date",
                     [] {},
                     "/game.pak",
                     body,
                     {"bytes=" + std::to_string(half) + "-|" + date},
                     body.size() - half,
                     {},
                     ""});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir / "game");
        file->set(body, c.first_etag, date);
        first_run_cut_at(half);
        c.between();
        other_address->clear_counts();
        const std::string sha256 = c.sha256.empty() ? digest : c.sha256;
        EXPECT_TRUE(fetch(server.url(c.url_path), sha256));
        EXPECT_EQ(test::read_file(destination), c.expected);
        EXPECT_FALSE(fs::exists(partial_of(destination)));
        EXPECT_FALSE(fs::exists(resume_record_path(destination)));
        if (c.url_path == "/game.pak") {
            EXPECT_EQ(file->requests(), c.requests);
        } else {
            EXPECT_EQ(other_address->requests(), std::vector<std::string>{"|"});
            EXPECT_EQ(other_address->bytes_sent(), body.size());
        }
        if (c.bytes) {
            EXPECT_EQ(file->bytes_sent(), *c.bytes);
        }
        file->set_faults({});
    }
}

// The bytes a run goes on from are told apart from the new ones, which count toward the whole
// file's length; a drop within the run does not tell its own bytes again as kept.
TEST_P(ResumeTest, AResumedDownloadTellsTheKeptBytesApartFromTheNewOnes) {
    first_run_cut_at(half);
    file->set_faults({.cut_after = body.size() / 4, .cuts = 1});
    EXPECT_TRUE(fetch(server.url("/game.pak"), digest));
    EXPECT_EQ(told.kept, half);
    EXPECT_EQ(told.new_bytes, body.size() - half);
    EXPECT_EQ(told.length, static_cast<long long>(body.size()));
}

// Without a validator (or with a weak ETag alone) nothing says the kept bytes are of the body the
// site sends now: no record is written, and the next run starts from the first byte.
TEST_P(ResumeTest, ABodyWithoutAStrongValidatorIsNotResumed) {
    for (const std::string& etag : {std::string(), std::string("W/\"weak\"")}) {
        SCOPED_TRACE(etag);
        fs::remove_all(dir / "game");
        file->set(body, etag, "");
        file->set_faults({half, 1});
        EXPECT_THROW(fetch(server.url("/game.pak"), digest, with_retries(0)), HttpError);
        EXPECT_FALSE(fs::exists(resume_record_path(destination)));
        file->set_faults({});
        file->clear_counts();
        EXPECT_TRUE(fetch(server.url("/game.pak"), digest));
        EXPECT_EQ(file->requests(), std::vector<std::string>{"|"});
        EXPECT_EQ(test::read_file(destination), body);
    }
}

// Within one run a dropped connection goes on by itself from where it stopped, as long as the
// tries bring bytes: three drops cost not one byte more than the file.
TEST_P(ResumeTest, DroppedConnectionsGoOnByThemselvesFromWhereTheyStopped) {
    file->set_faults({body.size() / 4, 3});
    EXPECT_TRUE(fetch(server.url("/game.pak"), digest));
    EXPECT_EQ(test::read_file(destination), body);
    EXPECT_EQ(file->bytes_sent(), body.size());
    const std::string quarter = std::to_string(body.size() / 4);
    EXPECT_EQ(file->requests(),
              (std::vector<std::string>{"|", "bytes=" + quarter + "-|\"v1\"",
                                        "bytes=" + std::to_string(2 * (body.size() / 4)) + "-|\"v1\"",
                                        "bytes=" + std::to_string(3 * (body.size() / 4)) + "-|\"v1\""}));
}

// Tries that bring nothing end the run after `tries` of them, with what was kept still there for
// Retry; a site that refuses (a status of 400 or more) is not asked again at all.
TEST_P(ResumeTest, RetriesEndWhenTriesBringNothingAndNeverFollowARefusal) {
    struct Case {
        const char* name;
        test::FileFaults faults;
        std::size_t requests;
        const char* error;
    };
    const Case cases[] = {
        {"every try dropped before a byte", {.cut_after = 0}, 3, "failed"},
        {"not found", {.status = 404}, 1, "HTTP error 404"},
        {"server error", {.status = 500}, 1, "HTTP error 500"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir / "game");
        first_run_cut_at(half);
        file->set_faults(c.faults);
        try {
            fetch(server.url("/game.pak"), digest, with_retries(3));
            ADD_FAILURE() << "no error";
        } catch (const HttpError& error) {
            EXPECT_NE(std::string(error.what()).find(c.error), std::string::npos) << error.what();
        }
        EXPECT_EQ(file->requests().size(), c.requests);
        EXPECT_EQ(fs::file_size(partial_of(destination)), half) << "the kept bytes stay for Retry";
        EXPECT_TRUE(fs::exists(resume_record_path(destination)));
        EXPECT_FALSE(fs::exists(destination));
        file->set_faults({});
        file->clear_counts();
        EXPECT_TRUE(fetch(server.url("/game.pak"), digest));
        EXPECT_EQ(file->bytes_sent(), body.size() - half) << "Retry goes on from there";
    }
}

// A site whose certificate fails is not asked again, whatever was kept of its address: the run fails
// at once, without a pause, and the kept bytes stay.
TEST_P(ResumeTest, ATlsFailureIsNotTriedAgain) {
    test::HttpsServer impostor(test::ServerKind::self_signed);
    impostor.add_served_file("/game.pak", body);
    impostor.start();
    test::write_file(partial_of(destination), body.substr(0, half));
    write_resume_record(destination,
                        {impostor.url("/game.pak"), digest, "\"v1\"", static_cast<long long>(body.size())});
    const auto started = std::chrono::steady_clock::now();
    EXPECT_THROW(fetch(impostor.url("/game.pak"), digest, with_retries(4, 10s)), HttpError);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s) << "tried again after a pause";
    EXPECT_EQ(fs::file_size(partial_of(destination)), half);
}

// A parallel download waiting out its pause after a drop ends at once when the downloads stop.
TEST(ResumeStop, StoppingDoesNotWaitOutAPause) {
    test::HttpsServer server;
    const std::string body = test::random_bytes(1048576, 46);
    const auto file = server.add_served_file("/game.pak", body);
    file->set_faults({1000, -1});
    server.start();
    server.use_as_site();
    test::TempDir dir;
    ParallelDownloads downloads(2, with_retries(4, 60s));
    downloads.add(0, {server.url("/game.pak"), dir / "game.pak", test::sha256_hex(body)});
    while (file->requests().empty() || !fs::exists(resume_record_path(dir / "game.pak")))
        std::this_thread::sleep_for(5ms);
    std::this_thread::sleep_for(100ms);  // the drop has come, the pause has begun
    const auto stopped = std::chrono::steady_clock::now();
    std::thread stopper([&] { downloads.stop(); });
    EXPECT_THROW(downloads.wait(0), HttpError);
    stopper.join();
    EXPECT_LT(std::chrono::steady_clock::now() - stopped, 5s);
    EXPECT_EQ(file->requests().size(), 1u);
}

}  // namespace
}  // namespace kestrune
