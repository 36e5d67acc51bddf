// The download speed cap against a real HTTPS server on loopback, which could send far faster:
// six connections carrying whole files and ranges together keep to one budget, a paused transfer
// is neither stalled nor timed out, and a cap changed during a download takes effect at once.
#include "transfer/transfer_budget.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "foundation/settings.h"
#include "support/https_server.h"
#include "support/random_bytes.h"
#include "support/release_fixture.h"
#include "support/temp_dir.h"
#include "transfer/download.h"
#include "transfer/parallel_downloads.h"

namespace kestrune {
namespace {

using namespace std::chrono_literals;
using BudgetClock = std::chrono::steady_clock;

constexpr std::uint64_t KiB = 1024, MiB = 1024 * 1024;

double seconds_since(BudgetClock::time_point start) {
    return std::chrono::duration<double>(BudgetClock::now() - start).count();
}

class TransferBudgetTest : public ::testing::Test {
protected:
    TransferBudgetTest() {
        server.routes().set_keep_alive_max_count(1000);
        server.routes().set_keep_alive_timeout(1);  // the server stops sooner after the last request
        server.routes().Get(R"(/blob/(\d+))", [this](const httplib::Request& req, httplib::Response& res) {
            res.set_content(blob(std::stoull(req.matches[1].str())), "application/octet-stream");
        });
        server.start();
        server.use_as_site();
    }
    // `size` bytes of the same content for every request: ranges of it are answered as asked.
    static std::string blob(std::uint64_t size) { return test::random_bytes(size, size); }
    HttpOptions capped(std::uint64_t cap) {
        limit = cap;
        HttpOptions options = download_http_options();
        options.budget = std::make_shared<TransferBudget>([this] { return limit.load(); });
        return options;
    }

    std::atomic<std::uint64_t> limit{0};
    test::TempLocations where;
    test::TempDir dir;
    test::HttpsServer server;
};

// Two whole files and four ranges at once over six connections, each going at a sixth of the cap:
// far below the range speed floor asked for, which the cap's share must lower, not trip.
TEST_F(TransferBudgetTest, SixConnectionsWithRangesShareOneCap) {
    constexpr std::uint64_t cap = 2 * MiB, size = 1 * MiB;
    HttpOptions options = capped(cap);
    options.range_speed_floor = {static_cast<long>(1 * MiB), 2s};
    ParallelDownloads downloads(6, options);
    const std::string url = server.url("/blob/" + std::to_string(4 * size));
    const auto start = BudgetClock::now();
    for (std::size_t i = 0; i < 2; ++i)
        downloads.add(
            i, {server.url("/blob/" + std::to_string(size)), dir / std::to_string(i), test::sha256_hex(blob(size))});
    for (std::size_t i = 0; i < 4; ++i) downloads.add_range(i, {url, i * size, (i + 1) * size - 1});
    for (std::size_t i = 0; i < 2; ++i) EXPECT_TRUE(downloads.wait(i)) << i;
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(downloads.wait_range(i), blob(4 * size).substr(i * size, size)) << i;
    const double elapsed = seconds_since(start);
    const double bytes = static_cast<double>(options.budget->drawn());
    EXPECT_EQ(bytes, 6.0 * size);
    // Loose: the benchmark download-limit holds the close figure.
    EXPECT_LE(bytes, 1.1 * cap * elapsed + TransferBudget::burst(cap)) << elapsed << " s";
    EXPECT_GE(bytes, 0.5 * cap * elapsed) << elapsed << " s";
}

// Six ranges sharing a low cap: each is paused for longer than the read time-out while the others
// take their turns, and gets less than the speed floor asked for. Waiting for the budget is neither
// a wait for the site nor a stall.
TEST_F(TransferBudgetTest, APausedTransferNeitherTimesOutNorStalls) {
    constexpr std::uint64_t cap = 48 * KiB, size = 32 * KiB;
    HttpOptions options = capped(cap);
    options.read_timeout = 300ms;
    options.range_speed_floor = {static_cast<long>(16 * KiB), 2s};
    ParallelDownloads downloads(6, options);
    const std::string url = server.url("/blob/" + std::to_string(6 * size));
    const auto start = BudgetClock::now();
    for (std::size_t i = 0; i < 6; ++i) downloads.add_range(i, {url, i * size, (i + 1) * size - 1});
    for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(downloads.wait_range(i), blob(6 * size).substr(i * size, size)) << i;
    EXPECT_GE(seconds_since(start), 2.0) << "the cap held them back";
}

// The cap is asked again within a second: lifted during a download that would take a minute, the
// download ends at once, the same transfer going on.
TEST_F(TransferBudgetTest, ACapLiftedDuringADownloadTakesEffectWithinASecond) {
    const HttpOptions options = capped(64 * KiB);
    const std::uint64_t size = 4 * MiB;
    std::jthread lift([this] {
        std::this_thread::sleep_for(500ms);
        limit = 0;
    });
    const auto start = BudgetClock::now();
    int answers = 0;
    http_get_streamed(
        server.url("/blob/" + std::to_string(size)), options, [&](long) { ++answers; },
        [](const char*, std::size_t) {});
    EXPECT_LT(seconds_since(start), 5.0);
    EXPECT_EQ(answers, 1) << "one transfer, never restarted";
}

// The launcher's own budget reads the settings file's cap when downloads start.
TEST_F(TransferBudgetTest, DownloadsKeepToTheCapSavedInTheSettings) {
    constexpr std::uint64_t cap = 256 * KiB, size = 512 * KiB;
    set_download_limit(cap);
    ParallelDownloads downloads;  // the download options: the launcher's budget
    const auto start = BudgetClock::now();
    downloads.add(0, {server.url("/blob/" + std::to_string(size)), dir / "capped", test::sha256_hex(blob(size))});
    EXPECT_TRUE(downloads.wait(0));
    const double elapsed = seconds_since(start);
    EXPECT_LE(static_cast<double>(size), 1.1 * cap * elapsed + TransferBudget::burst(cap)) << elapsed << " s";
    set_download_limit(0);
    download_budget()->reload();
    EXPECT_EQ(download_budget()->limit(), 0u);
}

}  // namespace
}  // namespace kestrune
