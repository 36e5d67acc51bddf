// Content-defined chunks: where the cuts fall, that edits move only the chunks around them, and
// that cutting a file gives the same cuts as its bytes in memory, with the right digests.
#include "update/content_chunks.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <algorithm>
#include <functional>
#include <numeric>
#include <set>
#include <string_view>

#include "platform/paths.h"
#include "support/random_bytes.h"
#include "support/temp_dir.h"
#include "transfer/hashing.h"

namespace kestrune {
namespace {

using ::testing::AnyOf;
using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

constexpr ChunkParameters small_chunks{64, 256, 1024};
// What the publisher wrote before version 2 of the index, and still writes for the largest files.
constexpr ChunkParameters largest_chunks = chunk_parameters_for(64 * 1024);
// Chunks larger than the pieces a file is read in, so that most of them span several pieces.
constexpr ChunkParameters large_chunks{256 * 1024, 1024 * 1024, 4 * 1024 * 1024};

using test::random_bytes;

// Returns lengths alone, with no offsets: a chunk starts where the lengths before it add up to.
std::vector<std::uint32_t> cut(std::string_view bytes, const ChunkParameters& parameters) {
    return cut_lengths(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), parameters);
}

// The views point into the caller's bytes, so the string passed in must outlive the result and
// stay unchanged. The cuts are computed once, before the loop starts to shorten its own copy of
// the view.
std::vector<std::string_view> chunks_of(std::string_view bytes, const ChunkParameters& parameters) {
    std::vector<std::string_view> chunks;
    for (const std::uint32_t length : cut(bytes, parameters)) {
        chunks.push_back(bytes.substr(0, length));
        bytes.remove_prefix(length);
    }
    return chunks;
}

// Compares chunks by content, not by position, so a chunk that an edit merely shifted counts as
// present. A chunk that occurs twice and is missing counts twice.
std::size_t missing_from(const std::vector<std::string_view>& chunks, const std::vector<std::string_view>& other) {
    const std::set<std::string_view> present(other.begin(), other.end());
    return static_cast<std::size_t>(
        std::count_if(chunks.begin(), chunks.end(), [&](std::string_view chunk) { return !present.contains(chunk); }));
}

TEST(ContentChunks, AnEditChangesOnlyTheChunksAroundIt) {
    const std::string original = random_bytes(16 << 20, 1);
    const std::vector<std::string_view> before = chunks_of(original, default_chunk_parameters);
    ASSERT_GT(before.size(), 1500u);
    struct Edit {
        const char* name;
        std::function<void(std::string&)> apply;
    };
    const std::vector<Edit> edits{
        {"insertion near the start", [](std::string& bytes) { bytes.insert(5000, random_bytes(100, 2)); }},
        {"change in the middle", [](std::string& bytes) { bytes.replace(8 << 20, 4096, random_bytes(4096, 3)); }},
        {"deletion in the middle", [](std::string& bytes) { bytes.erase((8 << 20) + 123, 1000); }},
    };
    for (const Edit& edit : edits) {
        SCOPED_TRACE(edit.name);
        std::string edited = original;
        edit.apply(edited);
        const std::vector<std::string_view> after = chunks_of(edited, default_chunk_parameters);
        // What a launcher would fetch: the chunk of the edit and the few after it that the cuts take
        // to fall in step again (a cut also depends on the length of the chunk it ends).
        EXPECT_LE(missing_from(after, before), 6u);
        EXPECT_LE(missing_from(before, after), 6u);
    }
}

// Random bytes are cut near the average size: a wrong mask would be off by a power of two.
::testing::Matcher<const std::vector<std::uint32_t>&> mean_near(std::uint32_t average) {
    return ::testing::ResultOf(
        [average](const std::vector<std::uint32_t>& lengths) {
            // The mean length as a share of the wanted average. For 256 the accepted means lie
            // between 204.8 and 358.4 bytes, while a cutter at half or twice the average would
            // give 0.5 or 2. Starting from 0.0 keeps the sum in floating point.
            return std::accumulate(lengths.begin(), lengths.end(), 0.0) / static_cast<double>(lengths.size()) / average;
        },
        ::testing::AllOf(::testing::Gt(0.8), ::testing::Lt(1.4)));
}

TEST(ContentChunks, LengthsStayWithinTheParameters) {
    struct Case {
        const char* name;
        ChunkParameters parameters;
        std::string bytes;
        ::testing::Matcher<const std::vector<std::uint32_t>&> lengths;
    };
    const std::vector<Case> cases{
        {"default, random", default_chunk_parameters, random_bytes(16 << 20, 4), mean_near(8 * 1024)},
        {"largest, random", largest_chunks, random_bytes(16 << 20, 4), mean_near(64 * 1024)},
        {"small, random", small_chunks, random_bytes(1 << 20, 5), mean_near(256)},
        // A hash that never cuts: every chunk is cut at the maximum.
        {"largest, zeros", largest_chunks, std::string((1 << 20) + 5, '\0'),
         ElementsAre(256 * 1024, 256 * 1024, 256 * 1024, 256 * 1024, 5)},
        {"one size", {4096, 4096, 4096}, random_bytes((1 << 20) + 1, 6), Each(AnyOf(4096u, 1u))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::uint32_t> lengths = cut(c.bytes, c.parameters);
        ASSERT_FALSE(lengths.empty());
        EXPECT_EQ(std::accumulate(lengths.begin(), lengths.end(), std::size_t{0}), c.bytes.size());
        for (std::size_t i = 0; i + 1 < lengths.size(); ++i) {
            EXPECT_GE(lengths[i], c.parameters.min_size) << i;
            EXPECT_LE(lengths[i], c.parameters.max_size) << i;
        }
        EXPECT_GT(lengths.back(), 0u);
        EXPECT_LE(lengths.back(), c.parameters.max_size);
        EXPECT_THAT(lengths, c.lengths);
    }
}

// Published indexes hold these cuts: a launcher must find the same ones in its copy of the file,
// whatever version of this code either side runs.
TEST(ContentChunks, CutPointsNeverChange) {
    EXPECT_THAT(
        cut(random_bytes(1 << 20, 2024), largest_chunks),
        ElementsAre(31646, 67884, 95772, 76953, 128019, 88201, 82152, 61496, 99359, 99154, 57567, 79606, 65369, 15398));
    EXPECT_THAT(cut(random_bytes(64 << 10, 2024), default_chunk_parameters),
                ElementsAre(9279, 9165, 9805, 2938, 16659, 6889, 4816, 5985));
}

TEST(ContentChunks, ParametersThatCannotBeCutWithAreRefused) {
    // Each case breaks one rule: a minimum below 64, a minimum above the average, an average above
    // the maximum, a maximum one byte over 1 << 30, and an average that is in range but not a
    // power of two.
    const std::vector<std::pair<ChunkParameters, std::string>> cases{
        {{32, 256, 1024}, "64 <= minimum <= average <= maximum"},
        {{512, 256, 1024}, "got minimum 512, average 256, maximum 1024"},
        {{64, 2048, 1024}, "got minimum 64, average 2048, maximum 1024"},
        {{64, 256, (1u << 30) + 1}, "<= 1073741824"},
        {{64, 384, 1024}, "The average chunk size must be a power of two, not 384"},
    };
    for (const auto& [parameters, message] : cases) {
        try {
            check_chunk_parameters(parameters);
            ADD_FAILURE() << message << ": accepted";
        } catch (const std::runtime_error& error) {
            EXPECT_THAT(error.what(), HasSubstr(message));
        }
    }
    EXPECT_NO_THROW(check_chunk_parameters(default_chunk_parameters));
    // The limits are inclusive, so three equal sizes at the lowest allowed value pass.
    EXPECT_NO_THROW(check_chunk_parameters({64, 64, 64}));
    const unsigned char byte = 0;
    // cut_lengths checks its parameters itself, even for a single byte that needs no cutting.
    EXPECT_THROW(cut_lengths(&byte, 1, {64, 384, 1024}), std::runtime_error);
}

Sha256Bytes sha256_of(std::string_view bytes) {
    Sha256Bytes digest;
    SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest.data());
    return digest;
}

TEST(CutFile, GivesTheCutsOfTheBytesWithTheirDigests) {
    test::TempDir dir;
    // An empty file, one of 100 bytes that fits in a single large chunk, an even 2 MiB, and a size
    // that ends off any round boundary.
    const std::vector<std::size_t> sizes{0, 100, 2 << 20, (3 << 20) + 12345};
    for (const ChunkParameters& parameters : {default_chunk_parameters, small_chunks, large_chunks}) {
        for (const std::size_t size : sizes) {
            SCOPED_TRACE(testing::Message() << size << " bytes, chunks of " << parameters.average_size);
            // The size doubles as the seed, so a failure can be repeated from the size in the
            // trace.
            const std::string bytes = random_bytes(size, size);
            test::write_file(dir / "file", bytes);
            const CutFile file = cut_file(dir / "file", parameters, true);

            std::vector<std::uint32_t> lengths;
            std::uint64_t offset = 0;
            for (const Chunk& chunk : file.chunks) {
                lengths.push_back(chunk.length);
                // Each chunk must begin where the one before it ended. This stops the test at the
                // first gap or overlap, before later offsets turn into a string of follow-on
                // failures.
                ASSERT_EQ(chunk.offset, offset);
                ASSERT_EQ(chunk.sha256, sha256_of(std::string_view(bytes).substr(offset, chunk.length))) << offset;
                offset += chunk.length;
            }
            EXPECT_EQ(lengths, cut(bytes, parameters));
            EXPECT_EQ(file.sha256, calculate_sha256(dir / "file"));
        }
    }
    EXPECT_EQ(cut_file(dir / "file", default_chunk_parameters).sha256, "");  // not asked for
}

// Chunk by chunk, as the chunk update takes them: the same chunks in the same order, and an error
// from the receiver ends the cut there (on the last chunk too, which comes after the reading ends).
TEST(CutFile, HandsEachChunkOnAndStopsAtTheReceiversError) {
    test::TempDir dir;
    test::write_file(dir / "file", random_bytes(8 << 20, 9));
    const std::vector<Chunk> all = cut_file(dir / "file", default_chunk_parameters).chunks;
    // With more than three chunks, index 2 and the last index are different, so the loop below
    // tests a stop in the middle as well as one at the end.
    ASSERT_GT(all.size(), 3u);
    std::vector<Chunk> handed;
    cut_file(dir / "file", default_chunk_parameters, [&](const Chunk& chunk) { handed.push_back(chunk); });
    EXPECT_EQ(handed, all);

    for (const std::size_t failing : {std::size_t{2}, all.size() - 1}) {
        SCOPED_TRACE(failing);
        std::size_t seen = 0;
        try {
            cut_file(dir / "file", default_chunk_parameters, [&](const Chunk&) {
                // The count is compared before it goes up. For failing = 2 the third call throws
                // with `seen` at 3, so any further call after the error would push it past failing
                // + 1.
                if (seen++ == failing) throw std::runtime_error("enough");
            });
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "enough");
        }
        EXPECT_EQ(seen, failing + 1);
    }
}

TEST(CutFile, UnreadablePathsRaiseNamingTheFile) {
    test::TempDir dir;
    std::filesystem::create_directories(dir / "folder");
    // A missing file fails on opening. A folder can be opened on Linux and fails only when it is
    // read, so both steps have to report the path.
    for (const auto& path : {dir / "missing", dir / "folder"}) {
        try {
            cut_file(path, default_chunk_parameters);
            ADD_FAILURE() << path << " did not raise";
        } catch (const std::runtime_error& error) {
            EXPECT_THAT(error.what(), HasSubstr("Cannot read " + path_to_utf8(path)));
        }
    }
}

}  // namespace
}  // namespace kestrune
