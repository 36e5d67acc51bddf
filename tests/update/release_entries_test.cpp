#include "update/release_entries.h"

#include "update/release_sizes.h"

#include <gtest/gtest.h>

namespace kestrune {
namespace {

using Json = nlohmann::ordered_json;

const std::filesystem::path game_dir = std::filesystem::absolute("game");

// The chunk index is optional and read leniently: a member this launcher cannot use leaves the
// file to be fetched whole, as a launcher that does not know the member would.
TEST(ReleaseEntries, ReadsTheChunkIndexOnlyWhenItIsWhole) {
    const Json index = {{"url", "https://cdn.example/a.pak.chunks"}, {"sha256", "ab"}};
    const struct {
        const char* name;
        Json chunks;  // null: no member
        bool read;
    } cases[] = {
        {"absent", nullptr, false},
        {"whole", index, true},
        {"not an object", "https://cdn.example/a.pak.chunks", false},
        {"without a digest", {{"url", "https://cdn.example/a.pak.chunks"}}, false},
        {"address not a string", {{"url", 7}, {"sha256", "ab"}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Json entry = {{"path", "data/a.pak"}, {"url", "https://cdn.example/a.pak"}, {"sha256", "cd"}};
        if (!c.chunks.is_null()) entry["chunks"] = c.chunks;
        const ReleaseEntries read = read_release_entries(Json::array({entry}), game_dir, EntryMembers::with_address);
        ASSERT_FALSE(read.error);
        ASSERT_EQ(read.entries.size(), 1u);
        const ReleaseEntry& got = read.entries[0];
        EXPECT_EQ(got.path, "data/a.pak");
        EXPECT_EQ(got.target, game_dir / "data" / "a.pak");
        ASSERT_EQ(got.chunks.has_value(), c.read);
        if (c.read) {
            EXPECT_EQ(got.chunks->url, "https://cdn.example/a.pak.chunks");
        }
    }
}

// Announced sizes are believed only as whole numbers of bytes: anything else is no size, never a
// wrong one, so the launcher then counts what the answers announce.
TEST(ReleaseEntries, ReadsAnnouncedSizesOnlyAsWholeBytes) {
    const struct {
        const char* name;
        Json value;  // null: no member
        std::optional<std::uint64_t> read;
    } cases[] = {
        {"absent", nullptr, std::nullopt},
        {"zero", 0, 0u},
        {"past 4 GiB", 6442450944ull, 6442450944ull},
        {"negative", -1, std::nullopt},
        {"fraction", 1.5, std::nullopt},
        {"text", "1024", std::nullopt},
        {"true", true, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Json entry = {{"path", "game.zip"}, {"url", "https://cdn.example/game.zip"}, {"sha256", "cd"}};
        if (!c.value.is_null()) entry["size"] = c.value;
        if (!c.value.is_null()) entry["unpacked_size"] = c.value;
        EXPECT_EQ(declared_size(entry), c.read);
        EXPECT_EQ(declared_unpacked_size(entry), c.read);
        const ReleaseEntries read = read_release_entries(Json::array({entry}), game_dir, EntryMembers::with_address);
        ASSERT_EQ(read.entries.size(), 1u);
        EXPECT_EQ(read.entries[0].size, c.read);
    }
}

// Reading stops at the first entry that cannot be read, keeping the ones before it; an entry
// outside the game folder is read, without a place.
TEST(ReleaseEntries, StopsAtTheFirstUnreadableEntryAndMarksEntriesOutside) {
    const Json files = Json::array({{{"path", "a"}, {"url", "u"}, {"sha256", "1"}},
                                    {{"path", "../b"}, {"url", "u"}, {"sha256", "2"}},
                                    {{"path", "c"}, {"sha256", "3"}},
                                    {{"path", "d"}, {"url", "u"}, {"sha256", "4"}}});
    const ReleaseEntries install = read_release_entries(files, game_dir, EntryMembers::with_address);
    ASSERT_EQ(install.entries.size(), 2u);
    EXPECT_TRUE(install.entries[0].target);
    EXPECT_FALSE(install.entries[1].target);
    ASSERT_TRUE(install.error);
    try {
        std::rethrow_exception(install.error);
    } catch (const std::exception& error) {
        EXPECT_NE(std::string(error.what()).find("url"), std::string::npos) << error.what();
    }
    // The status check needs no address.
    const ReleaseEntries check = read_release_entries(files, game_dir, EntryMembers::path_and_digest);
    EXPECT_EQ(check.entries.size(), 4u);
    EXPECT_FALSE(check.error);
}

}  // namespace
}  // namespace kestrune
