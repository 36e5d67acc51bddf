// Downloading one file from a real HTTPS server, and what stays on disk after each kind of failure.
#include "transfer/download.h"

#include <gtest/gtest.h>

#include <random>

#include "support/https_server.h"
#include "support/temp_dir.h"

namespace kestrune {
namespace {

using namespace std::chrono_literals;

// The fixed seed gives the same bytes on every run, so a failed comparison can be repeated. Each
// 32-bit number from the generator is cut down to its low eight bits.
std::string random_bytes(std::size_t size) {
    std::mt19937 generator(42);
    std::string bytes(size, '\0');
    for (auto& byte : bytes) byte = static_cast<char>(generator());
    return bytes;
}

class DownloadTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The handler reads `big` through `this` when a request arrives, so `big` has to outlive
        // the server. Members are destroyed in reverse order of declaration, and `big` stands
        // above `server`.
        server.routes().Get("/big", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(big, "application/octet-stream");
        });
        server.routes().Get("/empty", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("", "application/octet-stream");
        });
        server.routes().Get("/404", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content("not here", "text/plain");
        });
        server.add_gzip("/gzip", "decoded text\n", "application/octet-stream");
        server.add_cut_off("/cut", big, big.size() / 2);
        // The pause is far longer than the 300 ms in `quick`, so the client gives up before the
        // server does.
        server.add_stall_mid_body("/stall", 5s, "first bytes");
        server.add_redirect("/moved", "/big");
        server.start();
        server.use_as_site();
    }

    // `+=` appends to the file name itself and gives level.pak.download beside the destination.
    // `/=` would name an entry inside level.pak instead.
    std::filesystem::path temporary() const {
        auto path = destination;
        path += ".download";
        return path;
    }

    // The 123 bytes after the third MiB make the last piece a short one: 3145851 bytes in all, of
    // which "/cut" delivers 1572925.
    const std::string big = random_bytes(3 * 1048576 + 123);  // several 1 MiB pieces
    test::HttpsServer server;
    test::TempDir dir;
    // Declared after `dir`, which it is built from. Nothing creates the folders game and data
    // beforehand, so a download has to.
    const std::filesystem::path destination = dir / "game" / "data" / "level.pak";
    const HttpOptions quick{1s, 300ms};
};

TEST_F(DownloadTest, StoresTheBodyCreatingFoldersAndLeavesNoTemporaryFile) {
    download_file(server.url("/moved"), destination);
    EXPECT_EQ(test::read_file(destination), big);
    EXPECT_FALSE(std::filesystem::exists(temporary()));
}

TEST_F(DownloadTest, ReplacesAnExistingFileAndAStaleTemporaryFile) {
    test::write_file(destination, "old");
    // The leftover is much longer than the 13 bytes that replace it. If it were appended to, or
    // overwritten without being truncated, its remains would show up in the destination.
    test::write_file(temporary(), std::string(5 * 1048576, 's'));
    download_file(server.url("/gzip"), destination);
    EXPECT_EQ(test::read_file(destination), "decoded text\n");
    EXPECT_FALSE(std::filesystem::exists(temporary()));
}

TEST_F(DownloadTest, EmptyBodyMakesAnEmptyFile) {
    download_file(server.url("/empty"), destination);
    EXPECT_EQ(test::read_file(destination), "");
}

TEST_F(DownloadTest, FailuresLeaveTheDestinationAndReportedTemporaryState) {
    struct Case {
        std::string path;
        bool temporary_stays;
        std::string temporary_content;  // when it stays
    };
    const std::vector<Case> cases{
        {"/404", false, ""},                                   // refused before any body: nothing written
        {"/cut", true, big.substr(0, big.size() / 2)},         // connection lost half-way
        {"/stall", true, "first bytes"},                       // no data within the time-out
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // The previous case may have left its temporary file, which would satisfy the existence
        // check below for the wrong reason.
        std::filesystem::remove(temporary());
        test::write_file(destination, "previous content");
        EXPECT_THROW(download_file(server.url(c.path), destination, quick), HttpError);
        EXPECT_EQ(test::read_file(destination), "previous content");
        // An assertion that ends the test, because the content check below needs the file to be
        // there.
        ASSERT_EQ(std::filesystem::exists(temporary()), c.temporary_stays);
        if (c.temporary_stays) {
            EXPECT_EQ(test::read_file(temporary()), c.temporary_content);
        }
    }
}

TEST_F(DownloadTest, FailedMoveKeepsTheCompleteTemporaryFile) {
    std::filesystem::create_directories(destination / "occupied");  // a non-empty folder cannot be replaced
    EXPECT_THROW(download_file(server.url("/big"), destination), std::runtime_error);
    EXPECT_EQ(test::read_file(temporary()), big);
}

TEST_F(DownloadTest, FolderThatCannotBeCreatedRaisesBeforeAnyRequest) {
    // A plain file now has the name of a folder the destination needs. The last check shows that
    // it is neither removed nor overwritten to make room.
    test::write_file(dir / "game", "a file where the folder should be");
    EXPECT_THROW(download_file(server.url("/big"), destination), std::runtime_error);
    EXPECT_EQ(test::read_file(dir / "game"), "a file where the folder should be");
}

}  // namespace
}  // namespace kestrune
