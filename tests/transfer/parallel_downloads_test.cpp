// Several files downloaded at once from a real HTTPS server that keeps its connections open, as a
// web site does: how many run together, that a connection carries file after file, and what each
// kind of outcome leaves on disk while the others go on.
#include "transfer/parallel_downloads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "support/https_server.h"
#include "support/release_fixture.h"
#include "support/temp_dir.h"
#include "support/trickled_answers.h"

namespace kestrune {
namespace {

using namespace std::chrono_literals;

std::string content_of(const std::string& name) {
    std::string content;
    for (int i = 0; i < 2000; ++i) content += name + ":" + std::to_string(i) + ";";
    return content;
}

std::filesystem::path temporary_of(std::filesystem::path file) {
    file += ".download";
    return file;
}

class ParallelDownloadsTest : public ::testing::Test {
protected:
    ParallelDownloadsTest() {
        server.routes().set_keep_alive_max_count(1000);
        server.routes().set_tcp_nodelay(true);
        // Each response waits before its first byte, as over a real link, so transfers overlap.
        server.routes().Get(R"(/slow/(.+))", [this](const httplib::Request& req, httplib::Response& res) {
            {
                std::lock_guard lock(mutex);
                ports.insert(req.remote_port);
                slow_asked.insert(req.matches[1].str());
                max_in_flight = std::max(max_in_flight, ++in_flight);
            }
            std::this_thread::sleep_for(30ms);
            {
                std::lock_guard lock(mutex);
                --in_flight;
            }
            res.set_content(content_of(req.matches[1].str()), "application/octet-stream");
        });
        // Whole, whatever was asked: a server that ignores ranges.
        server.routes().Get("/whole", [](const httplib::Request&, httplib::Response& res) {
            res.status = 200;
            res.set_chunked_content_provider("application/octet-stream", [](size_t offset, httplib::DataSink& sink) {
                const std::string body = content_of("whole");
                if (offset < body.size())
                    sink.write(body.data() + offset, body.size() - offset);
                else
                    sink.done();
                return true;
            });
        });
        server.add_gzip("/gzip", content_of("gzip"), "application/octet-stream");
        server.routes().Get("/empty", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("", "application/octet-stream");
        });
        server.routes().Get("/404", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content("not here", "text/plain");
        });
        server.routes().Get("/trickle", [this](const httplib::Request&, httplib::Response& res) {
            trickles.answer(res, std::make_shared<const std::string>(content_of("trickle")));
        });
        server.add_cut_off("/cut", content_of("cut"), content_of("cut").size() / 2);
        server.add_stall_mid_body("/stall", 10s, "first bytes");
        // One block exactly: it is written only once the last byte has arrived, so when the write
        // fails no more data comes that could end the transfer.
        server.add_stall_mid_body("/stall-after-a-block", 10s, std::string(DownloadWriter::block_size, 'x'));
        server.start();
        server.use_as_site();
    }
    ~ParallelDownloadsTest() override { trickles.stop(); }

    test::TempDir dir;
    std::mutex mutex;
    std::set<int> ports;
    std::set<std::string> slow_asked;
    int in_flight = 0;
    int max_in_flight = 0;
    test::TrickledAnswers trickles{20ms, 20s};
    test::HttpsServer server;  // last, so it stops before its handlers' counters above are gone
};

TEST_F(ParallelDownloadsTest, ManyFilesShareAFewReusedConnections) {
    constexpr std::size_t count = 40;
    ParallelDownloads downloads;
    for (std::size_t i = 0; i < count; ++i) {
        const std::string name = "f" + std::to_string(i);
        downloads.add(i, {server.url("/slow/" + name), dir / name, test::sha256_hex(content_of(name))});
    }
    for (std::size_t i = 0; i < count; ++i) {
        const std::string name = "f" + std::to_string(i);
        ASSERT_TRUE(downloads.wait(i)) << name;
        EXPECT_EQ(test::read_file(dir / name), content_of(name));
        EXPECT_FALSE(std::filesystem::exists(temporary_of(dir / name)));
    }
    std::lock_guard lock(mutex);
    EXPECT_GT(max_in_flight, 1);
    EXPECT_LE(max_in_flight, static_cast<int>(ParallelDownloads::default_connections));
    EXPECT_LE(ports.size(), ParallelDownloads::default_connections) << "connections are not reused";
}

TEST_F(ParallelDownloadsTest, EachOutcomeLeavesTheDiskRecoverableWhileTheOthersGoOn) {
    struct Case {
        const char* name;
        std::string url;
        std::string sha256;
        const char* error;  // in the error thrown, or "" for a result
        bool valid;
        std::string destination_after;  // the destination held "old" before
        std::optional<std::size_t> temporary_size;
    };
    const std::string good = content_of("good");
    const Case cases[] = {
        {"good file replaces the old one", server.url("/slow/good"), test::sha256_hex(good), "", true, good, {}},
        {"digest given in upper case",
         server.url("/slow/good"),
         [&] {
             std::string digest = test::sha256_hex(good);
             std::transform(digest.begin(), digest.end(), digest.begin(), ::toupper);
             return digest;
         }(),
         "",
         true,
         good,
         {}},
        {"empty body", server.url("/empty"), test::sha256_hex(""), "", true, "", {}},
        {"digest mismatch keeps the old file", server.url("/slow/good"), test::sha256_hex("other"), "", false, "old",
         good.size()},
        {"status 404", server.url("/404"), test::sha256_hex(""), "HTTP error 404", false, "old", {}},
        {"connection cut half-way", server.url("/cut"), test::sha256_hex(content_of("cut")), "failed", false, "old",
         content_of("cut").size() / 2},
        {"no data within the read time-out", server.url("/stall"), test::sha256_hex(""), "No data from", false, "old",
         std::string("first bytes").size()},
    };
    ParallelDownloads downloads(ParallelDownloads::default_connections, {2s, 1s});
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto destination = dir / std::to_string(i) / "data.pak";
        test::write_file(destination, "old");
        downloads.add(i, {cases[i].url, destination, cases[i].sha256});
    }
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const auto destination = dir / std::to_string(i) / "data.pak";
        if (*c.error) {
            try {
                downloads.wait(i);
                ADD_FAILURE() << c.name << ": no error";
            } catch (const std::exception& error) {
                EXPECT_NE(std::string(error.what()).find(c.error), std::string::npos) << c.name << ": " << error.what();
                EXPECT_NE(std::string(error.what()).find(c.url), std::string::npos) << c.name << ": " << error.what();
            }
        } else {
            EXPECT_EQ(downloads.wait(i), c.valid) << c.name;
        }
        EXPECT_EQ(test::read_file(destination), c.destination_after) << c.name;
        EXPECT_EQ(std::filesystem::exists(temporary_of(destination)), c.temporary_size.has_value()) << c.name;
        if (c.temporary_size) {
            EXPECT_EQ(std::filesystem::file_size(temporary_of(destination)), *c.temporary_size) << c.name;
        }
    }
}

// The disk fills while the server still sends: the download ends with the disk's error at once,
// not when the server stops or the read time-out falls due.
TEST_F(ParallelDownloadsTest, AFullDiskEndsTheTransferAtOnce) {
    const auto destination = dir / "data.pak";
    test::write_file(destination, "old");
    std::filesystem::create_symlink("/dev/full", temporary_of(destination));
    ParallelDownloads downloads(ParallelDownloads::default_connections, {2s, 20s});
    downloads.add(0, {server.url("/stall-after-a-block"), destination, test::sha256_hex("")});
    const auto started = std::chrono::steady_clock::now();
    try {
        downloads.wait(0);
        ADD_FAILURE() << "no error";
    } catch (const std::exception& error) {
        EXPECT_NE(std::string(error.what()).find("Cannot write"), std::string::npos) << error.what();
    }
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s) << "waited for the stalled server";
    EXPECT_EQ(test::read_file(destination), "old");
}

TEST_F(ParallelDownloadsTest, StoppingMidTransferLeavesOnlyTemporaryFiles) {
    const auto destination = dir / "stalled.pak";
    {
        ParallelDownloads downloads;
        downloads.add(0, {server.url("/stall"), destination, test::sha256_hex("")});
        while (!std::filesystem::exists(temporary_of(destination))) std::this_thread::sleep_for(5ms);
    }  // ends at once, without waiting for the stalled server
    EXPECT_FALSE(std::filesystem::exists(destination));
}

// Ranges travel beside whole files on the same connections, and only exactly the bytes asked for
// are taken: a server that answers with the whole file is refused, and nothing comes compressed.
TEST_F(ParallelDownloadsTest, RangesGiveExactlyTheBytesAskedFor) {
    struct Case {
        const char* name;
        RangeRequest range;
        std::string bytes;  // expected, when not refused
        const char* error;  // in the error thrown, or ""
    };
    const std::string r = content_of("r");
    std::vector<Case> cases;
    // Added one by one: GCC 12 for Windows warns falsely about an array of these written out.
    auto add = [&](const char* name, const std::string& path, std::uint64_t first, std::uint64_t last,
                   std::string bytes, const char* error) {
        cases.push_back({name, {server.url(path), first, last}, std::move(bytes), error});
    };
    add("middle", "/slow/r", 10, 99, r.substr(10, 90), "");
    add("last byte", "/slow/r", r.size() - 1, r.size() - 1, r.substr(r.size() - 1), "");
    add("not compressed", "/gzip", 5, 4004, content_of("gzip").substr(5, 4000), "");
    add("server ignores ranges", "/whole", 0, 99, "", "answered with status 200");
    add("past the end", "/slow/r", 1u << 30, (1u << 30) + 9, "", "HTTP error 416");
    add("slower than the speed floor", "/trickle", 0, 9999, "", "too slow");
    ParallelDownloads downloads(2, {30s, 30s, SpeedFloor{1024, 1s}});
    const std::string whole = content_of("beside");
    downloads.add(100, {server.url("/slow/beside"), dir / "beside.pak", test::sha256_hex(whole)});
    for (std::size_t i = 0; i < cases.size(); ++i) downloads.add_range(i, cases[i].range);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        try {
            EXPECT_EQ(downloads.wait_range(i), cases[i].bytes);
            EXPECT_STREQ(cases[i].error, "");
        } catch (const HttpError& error) {
            EXPECT_NE(std::string(cases[i].error), "");
            EXPECT_NE(std::string(error.what()).find(cases[i].error), std::string::npos) << error.what();
        }
    }
    EXPECT_TRUE(downloads.wait(100));
    EXPECT_EQ(test::read_file(dir / "beside.pak"), whole);
}

// A cancelled range ends at once with its connection closed, and the connection serves what is
// queued behind it; a cancelled range that was still queued is never asked for.
TEST_F(ParallelDownloadsTest, CancelledRangesEndAndLetGoOfTheirConnection) {
    ParallelDownloads downloads(1);
    downloads.add_range(0, {server.url("/trickle"), 0, 9999});
    downloads.add_range(1, {server.url("/slow/queued"), 0, 99});
    const std::string after = content_of("after");
    downloads.add(100, {server.url("/slow/after"), dir / "after.pak", test::sha256_hex(after)});
    trickles.wait_until_started(1, 10s);
    ASSERT_EQ(trickles.started(), 1);

    downloads.cancel_ranges({0, 1});
    EXPECT_TRUE(trickles.wait_until_none_open(5s));
    EXPECT_EQ(trickles.closed_by_client(), 1);
    EXPECT_TRUE(downloads.wait(100));
    EXPECT_EQ(test::read_file(dir / "after.pak"), after);
    EXPECT_EQ(trickles.given_up(), 0);
    std::lock_guard lock(mutex);
    EXPECT_FALSE(slow_asked.contains("queued"));
}

}  // namespace
}  // namespace kestrune
