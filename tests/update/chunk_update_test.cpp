// Large files updated from the chunks the player already holds, against a real HTTPS server that
// answers range requests: what is fetched, what each kind of failure falls back to, and resuming.
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "foundation/settings.h"
#include "support/random_bytes.h"
#include "support/recording_reporter.h"
#include "support/release_fixture.h"
#include "transfer/hashing.h"
#include "update/chunk_index.h"
#include "update/install_run.h"

namespace kestrune {
namespace {

using Json = nlohmann::ordered_json;
using Calls = std::vector<std::string>;

using test::random_bytes;

// The index the publisher writes for `content`.
std::string index_of(const std::string& content) {
    ChunkIndex index;
    index.parameters = default_chunk_parameters;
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
        {"server ignores ranges",
         [&](Release& r) {
             r.publish(new_version);
             r.site.ignore_ranges("data/pack.bin");
         }},
        {"ranges answered with other bytes",
         [&](Release& r) {
             r.publish(new_version);
             r.site.corrupt_ranges("data/pack.bin");
         }},
        {"index of the old file",
         [&](Release& r) {
             r.publish(new_version, {index_of(versions().old_version), std::nullopt, served});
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

// A download stopped half-way, by a cut connection here, is kept: the next run fetches only what
// the interrupted one lacked, whether it was whole or from chunks.
TEST(ChunkUpdate, TheNextRunResumesWhatAnInterruptedOneFetched) {
    Release release;
    const std::string& new_version = versions().new_version;
    release.publish(new_version);
    release.site.cut_next("data/pack.bin");  // the whole download without an old file: half of it arrives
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

}  // namespace
}  // namespace kestrune
