// Large files updated from the chunks the player already holds, against a real HTTPS server that
// answers range requests: what is fetched, what each kind of failure falls back to, and resuming.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>

#include "foundation/settings.h"
#include "support/random_bytes.h"
#include "support/recording_reporter.h"
#include "support/release_fixture.h"
#include "support/trickled_answers.h"
#include "transfer/hashing.h"
#include "transfer/http_client.h"
#include "update/chunk_index.h"
#include "update/chunk_update.h"
#include "update/chunk_ranges.h"
#include "update/entry_downloads.h"
#include "update/install_run.h"

namespace kestrune {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;
using Calls = std::vector<std::string>;

using test::random_bytes;

// The index the publisher writes for `content`, or one cut with other sizes.
std::string index_of(const std::string& content, const ChunkParameters& parameters = default_chunk_parameters) {
    ChunkIndex index;
    index.parameters = parameters;
    index.file_size = content.size();
    std::uint64_t offset = 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(content.data());
    for (const std::uint32_t length : cut_lengths(bytes, content.size(), index.parameters)) {
        Sha256 digest;
        digest.update(content.data() + offset, length);
        index.chunks.push_back({offset, length, digest.raw_digest()});
        offset += length;
    }
    return encode_chunk_index(index);
}

// The index of `content` in which the first chunk that `old` lacks carries the digest prefix of a
// chunk that `old` has: to a launcher, that chunk is then found in the old file, wrongly.
std::string index_with_a_shared_prefix(const std::string& content, const std::string& old) {
    const auto chunks_of = [](const std::string& bytes) {
        ChunkIndex index = decode_chunk_index(index_of(bytes));
        std::set<Sha256Bytes> digests;
        for (const Chunk& chunk : index.chunks) digests.insert(chunk.sha256);
        return std::pair{index, digests};
    };
    auto [index, digests] = chunks_of(content);
    const auto [old_index, old_digests] = chunks_of(old);
    const auto lacking = std::find_if(index.chunks.begin(), index.chunks.end(),
                                      [&](const Chunk& chunk) { return !old_digests.contains(chunk.sha256); });
    const auto shared = std::find_if(old_index.chunks.begin(), old_index.chunks.end(),
                                     [&](const Chunk& chunk) { return !digests.contains(chunk.sha256); });
    if (lacking == index.chunks.end() || shared == old_index.chunks.end()) throw std::logic_error("no such chunks");
    lacking->sha256 = shared->sha256;
    return encode_chunk_index(index);
}

// The player's old version of an 8 MiB pack, and the release's: three scattered changes and
// 1 MiB inserted near the start.
struct Versions {
    Versions() : old_version(random_bytes(8u << 20, 1)), new_version(old_version) {
        for (std::size_t at : {2u << 20, 4u << 20, 6u << 20}) new_version.replace(at, 1000, random_bytes(1000, at));
        new_version.insert(300000, random_bytes(1u << 20, 7));
    }
    std::string old_version, new_version;
};

// A release of the game's executable and data/pack.bin with a chunk index, on its own server and
// with fresh launcher folders.
struct Index {
    std::optional<std::string> bytes;   // what the server holds; default: the publisher's index
    std::optional<std::string> sha256;  // what the manifest says; default: the bytes' digest
    bool served;
};
constexpr bool served = true;

struct Release {
    void publish(const std::string& content, const Index& index = {std::nullopt, std::nullopt, served}) {
        Json entry = site.entry("data/pack.bin", content);
        const std::string bytes = index.bytes.value_or(index_of(content));
        const std::string url =
            index.served ? site.publish("data/pack.bin.chunks", bytes) : site.server.url("/files/nothing-here.chunks");
        entry["chunks"] = {{"url", url}, {"sha256", index.sha256.value_or(test::sha256_hex(bytes))}};
        site.set_manifest({{"version", "2"},
                           {"launch", "Kestrune.exe"},
                           {"files", Json::array({site.entry("Kestrune.exe", "game"), entry})}});
    }
    std::filesystem::path pack() { return get_game_dir() / "data/pack.bin"; }
    std::filesystem::path partial() { return get_game_dir() / "data/pack.bin.download"; }
    bool run(test::RecordingReporter& panel) {
        RunServices services;
        services.kill_running_game = [] {};
        state.create_shortcut_var = false;
        return install_or_update(state, panel, services);
    }

    test::ReleaseSite site;
    LauncherState state{"en"};
};

const Versions& versions() {
    static const Versions made;
    return made;
}

// What the run's progress hears of a chunk update: every byte of its ranges, counted against the
// length of all of them, which is what is fetched and not the file's size.
TEST(ChunkUpdate, TellsItsRangesBytesAgainstAllTheirLength) {
    Release release;
    release.publish(versions().new_version);
    test::write_file(release.pack(), versions().old_version);
    const Json manifest = Json::parse(http_get(release.site.server.url("/launcher/version.json")).body);
    const ReleaseEntry entry =
        read_release_entries(manifest["files"], get_game_dir(), EntryMembers::with_address).entries.at(1);
    std::mutex mutex;
    std::uint64_t received = 0;
    std::set<long long> lengths;
    ParallelDownloads transfers;
    std::size_t next_id = 0;
    update_from_chunks(entry, transfers, [&] { return next_id++; }, 100, [&](std::size_t size, long long length) {
        std::lock_guard lock(mutex);
        received += size;
        lengths.insert(length);
    });
    EXPECT_EQ(test::read_file(release.pack()), versions().new_version);
    ASSERT_EQ(lengths.size(), 1u);
    EXPECT_EQ(*lengths.begin(), static_cast<long long>(received));
    EXPECT_EQ(received, release.site.bytes_sent("data/pack.bin"));
    EXPECT_LT(received, versions().new_version.size() / 5);
}

TEST(ChunkUpdate, FetchesOnlyTheChangedChunksAndShowsWhatAWholeDownloadShows) {
    Release release;
    release.publish(versions().new_version);
    test::write_file(release.pack(), versions().old_version);
    test::RecordingReporter panel;
    ASSERT_TRUE(release.run(panel));
    EXPECT_EQ(panel.calls(),
              (Calls{"status:Downloading: Kestrune.exe", "progress:50", "status:Downloading: data/pack.bin",
                     "progress:100", "status:The application is up to date: 2", "button:Play|#00a8ff|enabled",
                     "widgets:hidden", "progress:100"}));
    EXPECT_TRUE(test::read_file(release.pack()) == versions().new_version);
    EXPECT_FALSE(std::filesystem::exists(release.partial()));
    // The inserted mebibyte and a few chunks around each change: under a fifth of the file.
    EXPECT_LT(release.site.bytes_sent("data/pack.bin"), versions().new_version.size() / 5);
    EXPECT_EQ(release.site.whole_requests("data/pack.bin"), 0);
}

// Each way the chunk path can fail ends in the whole file, fetched once, and a file that matches.
TEST(ChunkUpdate, AnythingWrongOnTheWayFallsBackToTheWholeFile) {
    const std::string& new_version = versions().new_version;
    struct Case {
        const char* name;
        std::function<void(Release&)> arrange;
    };
    const Case cases[] = {
        {"ranges answered with other bytes",
         [&](Release& r) {
             r.publish(new_version);
             r.site.corrupt_ranges("data/pack.bin");
         }},
        {"index of the old file",
         [&](Release& r) {
             r.publish(new_version, {index_of(versions().old_version), std::nullopt, served});
         }},
        // Two chunks whose digests start alike: the one taken from the old file is only a candidate,
        // which the whole file's digest refutes.
        {"digest prefix shared with another chunk of the old file",
         [&](Release& r) {
             r.publish(new_version,
                       {index_with_a_shared_prefix(new_version, versions().old_version), std::nullopt, served});
         }},
        {"index cut with chunk sizes outside those a launcher takes",
         [&](Release& r) {
             r.publish(new_version, {index_of(new_version, {64, 256, 1024}), std::nullopt, served});
         }},
        {"index that is not one",
         [&](Release& r) {
             r.publish(new_version, {"not an index", std::nullopt, served});
         }},
        {"index differing from its digest",
         [&](Release& r) {
             r.publish(new_version, {std::nullopt, std::string(64, '0'), served});
         }},
        {"index missing on the server",
         [&](Release& r) {
             r.publish(new_version, {std::nullopt, std::nullopt, !served});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Release release;
        c.arrange(release);
        test::write_file(release.pack(), versions().old_version);
        test::RecordingReporter panel;
        ASSERT_TRUE(release.run(panel));
        EXPECT_EQ(panel.last("status:"), "The application is up to date: 2");
        EXPECT_TRUE(test::read_file(release.pack()) == new_version);
        EXPECT_FALSE(std::filesystem::exists(release.partial()));
        EXPECT_EQ(release.site.whole_requests("data/pack.bin"), 1);
    }
}

// The index is held in memory: a connection dropped under it fetches it whole again, and the
// update still costs only the changed chunks, not the whole file.
TEST(ChunkUpdate, ADroppedIndexIsFetchedAgainRatherThanTheWholeFile) {
    Release release;
    release.publish(versions().new_version);
    release.site.cut_next("data/pack.bin.chunks");
    test::write_file(release.pack(), versions().old_version);
    test::RecordingReporter panel;
    ASSERT_TRUE(release.run(panel));
    EXPECT_EQ(panel.last("status:"), "The application is up to date: 2");
    EXPECT_TRUE(test::read_file(release.pack()) == versions().new_version);
    EXPECT_EQ(release.site.file_requests("data/pack.bin.chunks"), 2);
    EXPECT_EQ(release.site.whole_requests("data/pack.bin"), 0);
}

// A site that ignores ranges answers the first one with the whole file: that answer is the
// download, so the update costs the file once, not once more after the refused range.
TEST(ChunkUpdate, ASiteThatIgnoresRangesCostsTheFileOnce) {
    const std::string& new_version = versions().new_version;
    Release release;
    release.publish(new_version);
    release.site.ignore_ranges("data/pack.bin");
    test::write_file(release.pack(), versions().old_version);
    test::write_file(release.partial(), versions().old_version.substr(0, 3u << 20));  // a stopped run's
    test::RecordingReporter panel;
    ASSERT_TRUE(release.run(panel));
    EXPECT_EQ(panel.last("status:"), "The application is up to date: 2");
    EXPECT_TRUE(test::read_file(release.pack()) == new_version);
    EXPECT_FALSE(std::filesystem::exists(release.partial()));
    EXPECT_EQ(release.site.bytes_sent("data/pack.bin"), new_version.size());
    EXPECT_EQ(release.site.whole_requests("data/pack.bin"), 0);  // only the range was asked

    // And a whole body that does not match the release is refused as a whole download's is.
    Release tampered;
    tampered.publish(new_version);
    tampered.site.ignore_ranges("data/pack.bin");
    tampered.site.publish("data/pack.bin", versions().old_version);
    test::write_file(tampered.pack(), versions().old_version);
    test::RecordingReporter refused;
    tampered.run(refused);
    EXPECT_EQ(refused.last("status:"), "Error during update.");
    EXPECT_TRUE(test::read_file(tampered.pack()) == versions().old_version);
    EXPECT_EQ(tampered.site.bytes_sent("data/pack.bin"), versions().old_version.size());
}

// A download stopped half-way, by a cut connection here, is kept: the next run fetches only what
// the interrupted one lacked, whether it was whole or from chunks.
TEST(ChunkUpdate, TheNextRunResumesWhatAnInterruptedOneFetched) {
    Release release;
    const std::string& new_version = versions().new_version;
    release.publish(new_version);
    // The whole download without an old file, and its one fresh start: half of it arrives each time.
    release.site.cut_next("data/pack.bin", 2);
    test::RecordingReporter first;
    ASSERT_TRUE(release.run(first));
    EXPECT_EQ(first.last("status:"), "Error during update.");
    ASSERT_TRUE(std::filesystem::exists(release.partial()));
    const std::size_t sent = release.site.bytes_sent("data/pack.bin");

    test::RecordingReporter second;
    ASSERT_TRUE(release.run(second));
    EXPECT_EQ(second.last("status:"), "The application is up to date: 2");
    EXPECT_TRUE(test::read_file(release.pack()) == new_version);
    EXPECT_FALSE(std::filesystem::exists(release.partial()));
    // The half that had arrived, less the chunk it was cut in, is kept.
    EXPECT_LT(release.site.bytes_sent("data/pack.bin") - sent, new_version.size() / 2 + (1u << 20));
}

// A large file and its index, cut with the longest chunks an index may name, on a server of their
// own, for the chunk path alone (EntryDownloads):
// each range request is answered as the test plans by its place (the first asked, the one after
// it, any other), and the server counts what it was asked.
class RangeSite {
public:
    enum class Answer {
        right,
        wrong_bytes,  // the range's length, its bytes inverted
        trickled,     // a byte every `trickle_interval`
        held,         // right, once release_held() is called
    };
    struct Plan {
        Answer first, second, others;
    };

    RangeSite(std::shared_ptr<const std::string> content, Plan plan, std::chrono::milliseconds trickle_interval = 20ms)
        : content_(std::move(content)),
          index_(index_of(*content_, chunk_parameters_for(largest_index_average))),
          plan_(plan),
          trickles(trickle_interval, 20s) {
        server.routes().Get("/pack.bin.chunks", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(index_, "application/octet-stream");
        });
        server.routes().Get("/pack.bin", [this](const httplib::Request& req, httplib::Response& res) {
            if (req.ranges.empty())
                answer_whole(res);
            else
                answer_range(req, res);
        });
        server.start();
        server.use_as_site();
    }
    ~RangeSite() {
        trickles.stop();
        release_held();
    }

    ReleaseEntry entry(const std::filesystem::path& target) const {
        return {"data/pack.bin", server.url("/pack.bin"), test::sha256_hex(*content_), target,
                ChunkIndexAddress{server.url("/pack.bin.chunks"), test::sha256_hex(index_)}, std::nullopt};
    }

    // Waits until the held range has been asked for, then until `at_least` bytes have been asked
    // after the first range (the launcher asks the last of them only once it has written the first,
    // which a loaded machine may take seconds to do), then until no other request has come for a
    // while: whatever the launcher asks ahead has arrived by then.
    void wait_until_held_and_quiet(std::uint64_t at_least) {
        std::unique_lock lock(mutex_);
        ASSERT_TRUE(changed_.wait_for(lock, 60s, [&] { return holding_; })) << "the held range was never asked for";
        changed_.wait_for(lock, 60s, [&] { return bytes_asked_after_first_ >= at_least; });
        for (std::size_t seen = 0; seen != ranges_asked_;) {
            seen = ranges_asked_;
            changed_.wait_for(lock, 1s, [&] { return ranges_asked_ != seen; });
        }
    }
    void release_held() {
        {
            std::lock_guard lock(mutex_);
            released_ = true;
        }
        changed_.notify_all();
    }

    // The bytes of the ranges asked for after the first one.
    std::uint64_t bytes_asked_after_the_first() {
        std::lock_guard lock(mutex_);
        return bytes_asked_after_first_;
    }
    int whole_requests() {
        std::lock_guard lock(mutex_);
        return whole_requests_;
    }
    // Whether range answers still ran when the whole file was asked for (after a grace for the
    // server to notice the closed connections).
    bool ranges_ran_beside_the_whole_file() {
        std::lock_guard lock(mutex_);
        return ranges_ran_beside_whole_;
    }

private:
    void answer_whole(httplib::Response& res) {
        const bool ranges_ran = !trickles.wait_until_none_open(5s);
        {
            std::lock_guard lock(mutex_);
            ++whole_requests_;
            ranges_ran_beside_whole_ = ranges_ran_beside_whole_ || ranges_ran;
        }
        send(res, content_);
    }

    void answer_range(const httplib::Request& req, httplib::Response& res) {
        const auto [first, last] = req.ranges[0];
        Answer answer = plan_.others;
        {
            std::lock_guard lock(mutex_);
            ++ranges_asked_;
            if (first_end_) bytes_asked_after_first_ += static_cast<std::uint64_t>(last - first + 1);
            if (!first_end_) {
                first_end_ = last + 1;
                answer = plan_.first;
            } else if (first == *first_end_) {
                answer = plan_.second;
            }
            holding_ = holding_ || answer == Answer::held;
        }
        changed_.notify_all();
        switch (answer) {
            case Answer::right:
                return send(res, content_);
            case Answer::wrong_bytes: {
                // Once the ranges asked beside it are running, so that there is something to end.
                trickles.wait_until_started(1, 5s);
                auto inverted = std::make_shared<std::string>(*content_);
                for (char& byte : *inverted) byte = static_cast<char>(~byte);
                return send(res, std::move(inverted));
            }
            case Answer::trickled:
                return trickles.answer(res, content_);
            case Answer::held: {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [&] { return released_; });
                lock.unlock();
                return send(res, content_);
            }
        }
    }

    // The body, or the range asked for as the server cuts it.
    static void send(httplib::Response& res, std::shared_ptr<const std::string> body) {
        res.set_content_provider(body->size(), "application/octet-stream",
                                 [body](size_t offset, size_t length, httplib::DataSink& sink) {
                                     return sink.write(body->data() + offset, std::min<size_t>(length, 1 << 16));
                                 });
    }

    const std::shared_ptr<const std::string> content_;
    const std::string index_;
    const Plan plan_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<long long> first_end_;
    std::size_t ranges_asked_ = 0;
    std::uint64_t bytes_asked_after_first_ = 0;
    int whole_requests_ = 0;
    bool holding_ = false, released_ = false, ranges_ran_beside_whole_ = false;

public:
    test::TrickledAnswers trickles;
    test::HttpsServer server;  // last: it stops before what its handlers use is gone
};

// 40 MiB, about ten of the longest ranges: more than the read-ahead holds.
std::shared_ptr<const std::string> large_content() {
    static const auto content = std::make_shared<const std::string>(random_bytes(40u << 20, 11));
    return content;
}

// The player's copy of the file shares no chunk with the release's, so every range is fetched.
struct UnrelatedOldCopy {
    UnrelatedOldCopy() { test::write_file(target, random_bytes(1u << 20, 12)); }
    test::TempDir dir;
    std::filesystem::path target = dir / "data/pack.bin";
};

// With the largest chunks an index may name, the ranges asked ahead and those held stay within the
// read-ahead's bytes. The range after the first is held back, so that once the first is written,
// nothing more is written and freed: all the server is asked for after the first range is then in
// memory at once, arrived or on its way.
TEST(ChunkUpdate, RangesAskedAheadStayWithinTheReadAheadBytes) {
    RangeSite site(large_content(), {RangeSite::Answer::right, RangeSite::Answer::held, RangeSite::Answer::right});
    UnrelatedOldCopy old;
    EntryDownloads downloads;
    downloads.start(0, site.entry(old.target));
    site.wait_until_held_and_quiet(chunk_read_ahead_bytes - longest_chunk_range + 1);
    const std::uint64_t asked = site.bytes_asked_after_the_first();
    site.release_held();

    ASSERT_TRUE(downloads.wait(0));
    EXPECT_TRUE(test::read_file(old.target) == *large_content());
    EXPECT_EQ(site.whole_requests(), 0);
    EXPECT_LE(asked, chunk_read_ahead_bytes);
    // And it does ask ahead as far as that allows, so that every connection has work.
    EXPECT_GT(asked, chunk_read_ahead_bytes - longest_chunk_range);
}

// A range with wrong bytes ends the chunk path, and the ranges still running end with it: their
// connections are closed before the whole file is asked for, not left to run beside it.
TEST(ChunkUpdate, ABadChunkEndsTheRangesStillRunningBeforeTheWholeDownload) {
    RangeSite site(large_content(),
                   {RangeSite::Answer::right, RangeSite::Answer::wrong_bytes, RangeSite::Answer::trickled});
    UnrelatedOldCopy old;
    {
        EntryDownloads downloads;
        downloads.start(0, site.entry(old.target));
        ASSERT_TRUE(downloads.wait(0));
        EXPECT_TRUE(test::read_file(old.target) == *large_content());
        EXPECT_EQ(site.whole_requests(), 1);
        EXPECT_FALSE(site.ranges_ran_beside_the_whole_file());
    }
    ASSERT_TRUE(site.trickles.wait_until_none_open(5s));
    EXPECT_GT(site.trickles.started(), 0);
    EXPECT_EQ(site.trickles.closed_by_client(), site.trickles.started());
}

// A range that trickles a byte at a time, never long enough silent for the read time-out, ends at
// the speed floor (shortened here) and the file is fetched whole.
TEST(ChunkUpdate, ARangeSlowerThanTheSpeedFloorEndsInTheWholeDownload) {
    RangeSite site(large_content(),
                   {RangeSite::Answer::trickled, RangeSite::Answer::trickled, RangeSite::Answer::trickled}, 100ms);
    UnrelatedOldCopy old;
    {
        EntryDownloads downloads(HttpOptions{5s, 5s, SpeedFloor{1024, 1s}});
        downloads.start(0, site.entry(old.target));
        ASSERT_TRUE(downloads.wait(0));
        EXPECT_TRUE(test::read_file(old.target) == *large_content());
        EXPECT_EQ(site.whole_requests(), 1);
    }
    ASSERT_TRUE(site.trickles.wait_until_none_open(5s));
    EXPECT_EQ(site.trickles.started(), 1);  // the first range, asked alone
    EXPECT_EQ(site.trickles.closed_by_client(), 1);
    EXPECT_EQ(site.trickles.given_up(), 0);
}

}  // namespace
}  // namespace kestrune
