// The chunk index's bytes: what the publisher writes reads back whole, and anything else is
// refused with its reason.
#include "update/chunk_index.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "support/temp_dir.h"

namespace kestrune {
namespace {

using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::StartsWith;

bool operator==(const ChunkIndex& a, const ChunkIndex& b) {
    return a.parameters == b.parameters && a.file_size == b.file_size && a.chunks == b.chunks;
}

Sha256Bytes digest_filled_with(unsigned char value) {
    Sha256Bytes digest;
    digest.fill(value);
    return digest;
}

// Three chunks, the last one shorter than the minimum, as a file's tail may be.
ChunkIndex small_index() {
    return {{64, 128, 256},
            350,
            {{0, 100, digest_filled_with(1)}, {100, 200, digest_filled_with(2)}, {300, 50, digest_filled_with(3)}}};
}

TEST(ChunkIndex, LaysOutLittleEndianFieldsAfterTheMagic) {
    const ChunkIndex index{{64, 128, 256}, 0x0102, {{0, 0x0102, digest_filled_with(0xab)}}};
    std::string expected(
        "KSCHUNKS\x01\0\0\0"
        "\x40\0\0\0\x80\0\0\0\0\x01\0\0"
        "\x02\x01\0\0\0\0\0\0\x01\0\0\0\0\0\0\0"
        "\0\0\0\0\0\0\0\0\x02\x01\0\0",
        52);
    expected += std::string(32, '\xab');
    EXPECT_EQ(encode_chunk_index(index), expected);
}

TEST(ChunkIndex, ReadsBackWhatWasWritten) {
    test::TempDir dir;
    const std::vector<ChunkIndex> indexes{
        small_index(),
        {default_chunk_parameters, 0, {}},  // an empty file
        {default_chunk_parameters, 10, {{0, 10, digest_filled_with(7)}}},
    };
    for (const ChunkIndex& index : indexes) {
        const std::string bytes = encode_chunk_index(index);
        EXPECT_EQ(bytes.size(), 40 + 44 * index.chunks.size());
        EXPECT_TRUE(decode_chunk_index(bytes) == index) << index.file_size;
    }

    // And the cut of a real file.
    test::write_file(dir / "file", std::string(1 << 20, 'k') + std::string(3000, 'e'));
    const ChunkIndex cut{default_chunk_parameters, (1 << 20) + 3000,
                         cut_file(dir / "file", default_chunk_parameters).chunks};
    EXPECT_TRUE(decode_chunk_index(encode_chunk_index(cut)) == cut);
}

TEST(ChunkIndex, RefusesAnythingButAWholeConsistentIndex) {
    struct Case {
        const char* name;
        std::function<std::string(ChunkIndex)> bytes;  // made from small_index()
        std::string message;
    };
    const auto encoded = [](const ChunkIndex& index) { return encode_chunk_index(index); };
    const auto with_byte = [](std::size_t at, char value) {
        return [=](const ChunkIndex& index) {
            std::string bytes = encode_chunk_index(index);
            bytes[at] = value;
            return bytes;
        };
    };
    const std::vector<Case> cases{
        {"empty", [](ChunkIndex) { return std::string(); }, "0 bytes, fewer than its header's 40"},
        {"another format", with_byte(0, 'X'), "it does not start with KSCHUNKS"},
        {"a later version", with_byte(8, 2), "format version 2 is unknown; this program reads version 1"},
        {"average not a power of two", with_byte(16, '\x60'), "must be a power of two, not 96"},
        {"sizes out of order", with_byte(13, 1), "got minimum 320, average 128, maximum 256"},
        // A count of 2^60 more chunks, which must not be allocated.
        {"count beyond the bytes", with_byte(39, '\x10'),
         "it lists 1152921504606846979 chunks but holds the bytes of 3"},
        {"cut short", [&](const ChunkIndex& index) { return encoded(index).substr(0, 40 + 44 * 3 - 1); },
         "it lists 3 chunks but holds the bytes of 2"},
        {"trailing bytes", [&](const ChunkIndex& index) { return encoded(index) + "xy"; },
         "2 bytes follow the last chunk"},
        {"first chunk not at 0",
         [&](ChunkIndex index) {
             index.chunks[0].offset = 1;
             return encoded(index);
         },
         "the first chunk starts at 1, not 0"},
        {"a gap",
         [&](ChunkIndex index) {
             index.chunks[1].offset += 4;
             return encoded(index);
         },
         "a gap of 4 bytes before chunk 2"},
        {"an overlap",
         [&](ChunkIndex index) {
             index.chunks[2].offset -= 4;
             return encoded(index);
         },
         "chunk 3 overlaps the one before by 4 bytes"},
        {"an empty chunk",
         [&](ChunkIndex index) {
             index.chunks[2].length = 0;
             return encoded(index);
         },
         "chunk 3 is empty"},
        {"longer than the maximum",
         [&](ChunkIndex index) {
             index.chunks[1].length = 257;
             index.chunks[2].offset = 357;
             index.file_size = 407;
             return encoded(index);
         },
         "chunk 2 is 257 bytes long, more than the maximum 256"},
        {"short before the last",
         [&](ChunkIndex index) {
             index.chunks[0].length = 63;
             index.chunks[1].offset = 63;
             index.chunks[2].offset = 263;
             index.file_size = 313;
             return encoded(index);
         },
         "chunk 1 is 63 bytes long, less than the minimum 64, and is not the last"},
        {"total not the file size",
         [&](ChunkIndex index) {
             index.file_size = 351;
             return encoded(index);
         },
         "the chunks cover 350 bytes, but the file has 351"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            decode_chunk_index(c.bytes(small_index()));
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& error) {
            EXPECT_THAT(error.what(), AllOf(StartsWith("Invalid chunk index: "), HasSubstr(c.message)));
        }
    }
}

TEST(ChunkIndex, LargestSizeHoldsTheIndexOfAnyCut) {
    for (const std::uint64_t size : {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{64}, std::uint64_t{1000}}) {
        // The most chunks a file can have: all of the minimum size, and a shorter last one.
        ChunkIndex index{{64, 128, 256}, size, {}};
        for (std::uint64_t offset = 0; offset < size; offset += 64)
            index.chunks.push_back(
                {offset, static_cast<std::uint32_t>(std::min<std::uint64_t>(64, size - offset)), {}});
        EXPECT_GE(largest_chunk_index_size(size, index.parameters), encode_chunk_index(index).size()) << size;
    }
}

TEST(ChunkIndex, LiesBesideItsFile) {
    EXPECT_EQ(chunk_index_path("data/levels/level 1.dat"), "data/levels/level 1.dat.chunks");
}

}  // namespace
}  // namespace kestrune
