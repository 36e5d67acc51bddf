// What the player reads while a run downloads: the line's figures and rounding, the speed over a
// window of seconds, and, over a real loopback site held at a player's rate, the bar moving with
// the bytes between the values posted after each entry, at a bounded pace.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>

#include "archive_fixtures.h"
#include "foundation/byte_units.h"
#include "support/busiest_second.h"
#include "support/random_bytes.h"
#include "support/recording_reporter.h"
#include "support/release_fixture.h"
#include "transfer/transfer_rate.h"
#include "update/install_run.h"
#include "update/progress_line.h"

namespace kestrune {
namespace {

using Json = nlohmann::ordered_json;
using Calls = std::vector<std::string>;
constexpr std::uint64_t KiB = 1024, MiB = 1024 * KiB, GiB = 1024 * MiB;

TEST(DownloadLine, SaysWhatIsKnownInThePlayersUnits) {
    struct Case {
        DownloadFigures figures;
        const char* language;
        const char* line;
    };
    const std::uint64_t some = GiB * 12 / 10;  // 1.2 GiB
    const double speed = 12.3 * MiB;
    const Case cases[] = {
        {{some, 4 * GiB, speed}, "fr", "1,2 Go sur 4 Go · 12,3 Mo/s · environ 4 min"},
        {{some, 4 * GiB, speed}, "en", "1.2 GB of 4 GB · 12.3 MB/s · about 4 min"},
        // No total (a size still unknown): no "of", and no time left.
        {{some, std::nullopt, speed}, "fr", "1,2 Go · 12,3 Mo/s"},
        // No speed measured yet: nor speed nor time.
        {{some, 4 * GiB, std::nullopt}, "en", "1.2 GB of 4 GB"},
        // Stalled: a speed of nothing gives no time left.
        {{some, 4 * GiB, 0.0}, "en", "1.2 GB of 4 GB · 0 B/s"},
        // The longest the panel meets: hundreds of GB, many hours.
        {{100 * GiB, 900 * GiB, 2.0 * MiB}, "fr", "100 Go sur 900 Go · 2 Mo/s · environ 114 h"},
        {{0, 512, std::nullopt}, "en", "0 B of 512 B"},
    };
    for (const Case& c : cases) EXPECT_EQ(download_line(c.figures, c.language), c.line);
}

TEST(DownloadLine, TimeLeftIsRoundedAsPlayersReadIt) {
    struct Case {
        double seconds;
        const char* language;
        const char* text;
    };
    const Case cases[] = {
        {0.2, "fr", "1 s"},         {44.6, "en", "45 s"},        {59.4, "fr", "59 s"},   {59.6, "en", "1 min"},
        {89, "fr", "1 min"},        {91, "en", "2 min"},         {3569, "fr", "59 min"}, {3571, "en", "1 h 00 min"},
        {7500, "fr", "2 h 05 min"}, {35969, "en", "9 h 59 min"}, {35971, "fr", "10 h"},  {409600, "en", "114 h"},
    };
    for (const Case& c : cases) EXPECT_EQ(time_left_text(c.seconds, c.language), c.text) << c.seconds;
}

TEST(TransferRate, FollowsTheLinkOverItsWindowWithoutJumping) {
    using Clock = TransferRate::Clock;
    TransferRate rate(std::chrono::seconds(3), std::chrono::seconds(1));
    const Clock::time_point start{};
    std::uint64_t received = 0;
    const auto at = [&](double seconds) {
        return start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    };
    rate.add(at(0), 0);  // connecting: no byte yet, the clock has not started
    rate.add(at(5), 0);
    // 1 MB/s in samples every 100 ms, from t = 5 s.
    double t = 5;
    for (; t < 5.95; t += 0.1) rate.add(at(t), received += 100000);
    EXPECT_FALSE(rate.bytes_per_second()) << "under a second of bytes seen";
    for (; t < 15; t += 0.1) rate.add(at(t), received += 100000);
    EXPECT_NEAR(*rate.bytes_per_second(), 1e6, 1e4);
    // The link halves: the figure moves in steps, and has the new rate a window later.
    const double halved = t;
    for (; t < halved + 1; t += 0.1) rate.add(at(t), received += 50000);
    EXPECT_NEAR(*rate.bytes_per_second(), 0.833e6, 0.03e6);
    for (; t < halved + 3.05; t += 0.1) rate.add(at(t), received += 50000);
    EXPECT_NEAR(*rate.bytes_per_second(), 0.5e6, 0.01e6);
}

// A recorder that also notes when each line came.
class TimedReporter : public test::RecordingReporter {
public:
    void set_progress_line(int value, const std::string& text) override {
        RecordingReporter::set_progress_line(value, text);
        std::lock_guard lock(mutex_);
        times_.push_back(std::chrono::steady_clock::now());
    }
    // The most lines posted within any one second.
    std::size_t most_in_a_second() const {
        std::lock_guard lock(mutex_);
        return test::busiest_second(times_);
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::chrono::steady_clock::time_point> times_;
};

class RunProgressOnALink : public ::testing::Test {
protected:
    RunProgressOnALink() { state.create_shortcut_var = false; }
    bool run() { return install_or_update(state, panel, services); }
    // An entry for `path` whose file goes out at `rate`, with its `size` announced when `sized`.
    Json slow_entry(const std::string& path, const std::string& content, std::uint64_t rate, bool sized = true) {
        Json entry = site.entry(path, content);
        if (sized) entry["size"] = content.size();
        site.cap_rate(path, rate);
        return entry;
    }
    std::vector<int> values() const { return panel.values(); }
    static bool rises(const std::vector<int>& values) { return std::is_sorted(values.begin(), values.end()); }
    static bool any_between(const std::vector<int>& values, int low, int high) {
        return std::any_of(values.begin(), values.end(), [&](int v) { return v > low && v < high; });
    }

    test::ReleaseSite site;
    LauncherState state{"en"};
    TimedReporter panel;
    RunServices services;
};

TEST_F(RunProgressOnALink, TheBarFollowsTheBytesOfTheEntryItWaitsForInsideItsShare) {
    const std::string big = test::random_bytes(3 * MiB, 1);
    site.set_manifest({{"version", "2"},
                       {"files", Json::array({slow_entry("Kestrune.exe", "exe", 1 * MiB),
                                              slow_entry("data/big.pak", big, 1 * MiB)})}});
    ASSERT_TRUE(run());

    // The values of the table still come at their points, in the rows' order.
    EXPECT_EQ(panel.calls(),
              (Calls{"status:Downloading: Kestrune.exe", "progress:50", "status:Downloading: data/big.pak",
                     "progress:100", "status:The application is up to date: 2", "button:Play|#00a8ff|enabled",
                     "widgets:hidden", "progress:100"}));
    // Between them, the big file's bytes: the bar never goes back.
    EXPECT_TRUE(rises(values())) << testing::PrintToString(values());
    EXPECT_TRUE(any_between(values(), 50, 100)) << testing::PrintToString(values());
    const auto lines = panel.lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "") << "the line stays after the run";
    const std::string total = " of " + format_bytes(big.size() + 3, "en") + " · ";
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
        return line.find(total) != std::string::npos && line.find("/s · about ") != std::string::npos;
    })) << testing::PrintToString(lines);
}

TEST_F(RunProgressOnALink, WithoutAnnouncedSizesTheLineNeverShowsAWrongTotal) {
    const std::string first = test::random_bytes(1 * MiB, 2), second = test::random_bytes(2 * MiB, 3);
    site.set_manifest({{"version", "2"},
                       {"files", Json::array({slow_entry("a.pak", first, 1 * MiB, false),
                                              slow_entry("b.pak", second, 1 * MiB, false)})}});
    ASSERT_TRUE(run());
    const std::string right = " of " + format_bytes(first.size() + second.size(), "en");
    for (const std::string& line : panel.lines()) {
        if (line.find(" of ") != std::string::npos) {
            EXPECT_NE(line.find(right), std::string::npos) << line;
        }
    }
    EXPECT_TRUE(rises(values())) << testing::PrintToString(values());
}

TEST_F(RunProgressOnALink, AnArchiveMovesTheBarFromTenWithItsDownload) {
    const auto zip_file = site.where.root.path() / "release.zip";
    const std::string data = test::random_bytes(2 * MiB, 4);
    test::make_zip(zip_file, {{"Kestrune.exe", "exe"}, {"data/a.pak", data, ZIP_FL_ENC_UTF_8, ZIP_CM_STORE}});
    Json entry = slow_entry("game.zip", test::read_file(zip_file), 1 * MiB);
    entry["unpacked_size"] = data.size() + 3;
    site.set_manifest({{"version", "2"}, {"files", Json::array({entry})}});
    ASSERT_TRUE(run());

    EXPECT_EQ(panel.only("progress:"), (Calls{"10", "100", "100"}));
    EXPECT_TRUE(rises(values())) << testing::PrintToString(values());
    // The download's share: from 10 to three quarters of the way to 100.
    EXPECT_TRUE(any_between(values(), 10, 77)) << testing::PrintToString(values());
    EXPECT_EQ(panel.lines().back(), "");
}

TEST_F(RunProgressOnALink, SixConnectionsPostNoMoreThanTenTimesASecond) {
    Json files = Json::array();
    for (int i = 0; i < 6; ++i)
        files.push_back(
            slow_entry("data/part" + std::to_string(i) + ".pak", test::random_bytes(3 * MiB / 2, 10 + i), 1 * MiB));
    site.set_manifest({{"version", "2"}, {"files", files}});
    ASSERT_TRUE(run());
    EXPECT_LE(panel.most_in_a_second(), 10u);
    EXPECT_GE(panel.lines().size(), 3u) << "the line did not move while the files came";
    EXPECT_TRUE(rises(values())) << testing::PrintToString(values());
}

}  // namespace
}  // namespace kestrune
