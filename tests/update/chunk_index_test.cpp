// The chunk index's bytes: what the publisher writes reads back whole, and anything else is
// refused with its reason.
#include "update/chunk_index.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "support/random_bytes.h"
#include "support/temp_dir.h"

namespace kestrune {
namespace {

using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::StartsWith;

bool operator==(const ChunkIndex& a, const ChunkIndex& b) {
    return a.parameters == b.parameters && a.file_size == b.file_size && a.chunks == b.chunks &&
           a.digest_size == b.digest_size;
}

// `index` as reading its bytes gives it: each digest cut to what the index keeps.
ChunkIndex as_read(ChunkIndex index) {
    for (Chunk& chunk : index.chunks) chunk.sha256 = index_digest(index, chunk.sha256);
    return index;
}

// The same index in version 1, with whole digests and offsets.
ChunkIndex in_version_1(ChunkIndex index) {
    index.digest_size = 32;
    return index;
}

Sha256Bytes digest_filled_with(unsigned char value) {
    Sha256Bytes digest;
    digest.fill(value);
    return digest;
}

// Three chunks with the smallest sizes an index may name, the last one shorter than the minimum,
// as a file's tail may be.
ChunkIndex small_index() {
    // The chunks join without gaps: 0 + 5000 = 5000, 5000 + 10000 = 15000, and 15000 + 50 gives
    // the file size 15050. The minimum here is 2048, which the 50-byte chunk may undercut only
    // because it is last. The refusal cases rely on these numbers.
    return {
        chunk_parameters_for(smallest_index_average),
        15050,
        {{0, 5000, digest_filled_with(1)}, {5000, 10000, digest_filled_with(2)}, {15000, 50, digest_filled_with(3)}}};
}

// Version 2, as the publisher writes it: lengths and the digests' first 8 bytes; version 1, which
// older releases hold: offsets, lengths and whole digests.
TEST(ChunkIndex, LaysOutLittleEndianFieldsAfterTheMagic) {
    const ChunkIndex index{
        {64, 128, 256}, 0x0202, {{0, 0x0102, digest_filled_with(0xab)}, {0x0102, 0x0100, digest_filled_with(0xcd)}}};
    const std::string header(
        "\x40\0\0\0\x80\0\0\0\0\x01\0\0"
        "\x02\x02\0\0\0\0\0\0\x02\0\0\0\0\0\0\0",
        28);
    EXPECT_EQ(encode_chunk_index(index), std::string("KSCHUNKS\x02\0\0\0", 12) + header +
                                             std::string("\x02\x01\0\0", 4) + std::string(8, '\xab') +
                                             std::string("\0\x01\0\0", 4) + std::string(8, '\xcd'));
    EXPECT_EQ(encode_chunk_index(in_version_1(index)),
              std::string("KSCHUNKS\x01\0\0\0", 12) + header + std::string("\0\0\0\0\0\0\0\0\x02\x01\0\0", 12) +
                  std::string(32, '\xab') + std::string("\x02\x01\0\0\0\0\0\0\0\x01\0\0", 12) +
                  std::string(32, '\xcd'));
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
        EXPECT_EQ(bytes.size(), 40 + 12 * index.chunks.size());
        EXPECT_TRUE(decode_chunk_index(bytes) == as_read(index)) << index.file_size;
        // An older release's index still reads, whole digests and all.
        const std::string old_bytes = encode_chunk_index(in_version_1(index));
        EXPECT_EQ(old_bytes.size(), 40 + 44 * index.chunks.size());
        EXPECT_TRUE(decode_chunk_index(old_bytes) == in_version_1(index)) << index.file_size;
    }

    // And the cut of a real file.
    test::write_file(dir / "file", std::string(1 << 20, 'k') + std::string(3000, 'e'));
    const ChunkIndex cut{default_chunk_parameters, (1 << 20) + 3000,
                         cut_file(dir / "file", default_chunk_parameters).chunks};
    EXPECT_TRUE(decode_chunk_index(encode_chunk_index(cut)) == as_read(cut));
}

// Two digests that share their first 8 bytes are the same chunk to a version 2 index: what it finds
// by them is a candidate only, which the whole file's digest confirms or refutes.
TEST(ChunkIndex, KeepsTheFirstBytesOfEachDigestOnly) {
    Sha256Bytes digest = digest_filled_with(9), sibling = digest_filled_with(9);
    sibling[8] = 10;
    const ChunkIndex index = decode_chunk_index(encode_chunk_index({default_chunk_parameters, 1, {{0, 1, digest}}}));
    EXPECT_EQ(index_digest(index, digest), index.chunks[0].sha256);
    EXPECT_EQ(index_digest(index, sibling), index.chunks[0].sha256);
    sibling[7] = 10;
    EXPECT_NE(index_digest(index, sibling), index.chunks[0].sha256);
    EXPECT_NE(index_digest(in_version_1(index), sibling), index_digest(in_version_1(index), digest));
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
        {"a later version", with_byte(8, 3), "format version 3 is unknown; this program reads versions 1 and 2"},
        {"average not a power of two", with_byte(16, '\x60'), "must be a power of two, not 8288"},
        {"sizes out of order", with_byte(14, 1), "got minimum 67584, average 8192, maximum 32768"},
        // A count of 2^60 more chunks, which must not be allocated.
        {"count beyond what a launcher holds", with_byte(39, '\x10'),
         "it lists 1152921504606846979 chunks, more than the 1500000 this launcher takes"},
        {"count beyond the bytes", with_byte(32, 4), "it lists 4 chunks but holds the bytes of 3"},
        {"cut short", [&](const ChunkIndex& index) { return encoded(index).substr(0, 40 + 12 * 3 - 1); },
         "it lists 3 chunks but holds the bytes of 2"},
        {"version 1 cut short",
         [&](const ChunkIndex& index) { return encoded(in_version_1(index)).substr(0, 40 + 44 * 3 - 1); },
         "it lists 3 chunks but holds the bytes of 2"},
        {"trailing bytes", [&](const ChunkIndex& index) { return encoded(index) + "xy"; },
         "2 bytes follow the last chunk"},
        {"first chunk not at 0",
         [&](ChunkIndex index) {
             index.chunks[0].offset = 1;
             return encoded(in_version_1(index));  // version 2 has no offsets to get wrong
         },
         "the first chunk starts at 1, not 0"},
        {"a gap",
         [&](ChunkIndex index) {
             index.chunks[1].offset += 4;
             return encoded(in_version_1(index));
         },
         "a gap of 4 bytes before chunk 2"},
        {"an overlap",
         [&](ChunkIndex index) {
             index.chunks[2].offset -= 4;
             return encoded(in_version_1(index));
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
             index.chunks[1].length = 32769;
             index.chunks[2].offset = 37769;
             index.file_size = 37819;
             return encoded(index);
         },
         "chunk 2 is 32769 bytes long, more than the maximum 32768"},
        {"short before the last",
         [&](ChunkIndex index) {
             index.chunks[0].length = 2047;
             index.chunks[1].offset = 2047;
             index.chunks[2].offset = 12047;
             index.file_size = 12097;
             return encoded(index);
         },
         "chunk 1 is 2047 bytes long, less than the minimum 2048, and is not the last"},
        {"total not the file size",
         [&](ChunkIndex index) {
             index.file_size = 15051;
             return encoded(index);
         },
         "the chunks cover 15050 bytes, but the file has 15051"},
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

// The chunk sizes decide how many records the launcher keeps and how many bytes each range holds:
// an index is read only with the proportions the publisher cuts with, for an average from the
// smallest it may move to up to the one it writes today.
TEST(ChunkIndex, TakesOnlyTheChunkSizesAPublisherWrites) {
    struct Refused {
        const char* name;
        ChunkParameters parameters;
        std::string message;
    };
    const std::string outside = " is outside the 8192 to 65536 bytes this launcher reads";
    const Refused refused[] = {
        {"64-byte chunks", {64, 256, 1024}, "the average chunk size 256" + outside},
        {"gigabyte chunks", chunk_parameters_for(256u << 20), "the average chunk size 268435456" + outside},
        {"half the smallest average", chunk_parameters_for(4096), "the average chunk size 4096" + outside},
        {"twice the largest average", chunk_parameters_for(128 * 1024), "the average chunk size 131072" + outside},
        {"maximum past four times the average",
         {16 * 1024, 64 * 1024, 512 * 1024},
         "with an average of 65536 bytes, the minimum and maximum chunk sizes must be 16384 and 262144, not 16384 "
         "and 524288"},
        {"the largest maximum with the smallest average",
         {2048, 8192, 1u << 30},
         "must be 2048 and 32768, not 2048 and 1073741824"},
        {"maximum under four times the average", {16 * 1024, 64 * 1024, 128 * 1024}, "not 16384 and 131072"},
        {"minimum over a quarter of the average", {32 * 1024, 64 * 1024, 256 * 1024}, "not 32768 and 262144"},
        {"minimum under a quarter of the average", {64, 64 * 1024, 256 * 1024}, "not 64 and 262144"},
    };
    for (const Refused& c : refused) {
        SCOPED_TRACE(c.name);
        try {
            // An empty file's index, whole but for its sizes.
            decode_chunk_index(encode_chunk_index({c.parameters, 0, {}}));
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& error) {
            EXPECT_THAT(error.what(), AllOf(StartsWith("Invalid chunk index: "), HasSubstr(c.message)));
        }
    }

    // What the publisher writes, for files of any size, and each average it wrote before: the cut of
    // a real file reads back.
    EXPECT_EQ(chunk_parameters_for_file(4u << 20), default_chunk_parameters);
    EXPECT_EQ(chunk_parameters_for_file(3'000'000'000), default_chunk_parameters);
    EXPECT_EQ(chunk_parameters_for_file(3'100'000'000), chunk_parameters_for(16 * 1024));
    EXPECT_EQ(chunk_parameters_for_file(std::uint64_t{1} << 40), chunk_parameters_for(largest_index_average));
    for (const std::uint64_t size : {std::uint64_t{4} << 20, std::uint64_t{3'100'000'000}, std::uint64_t{22} << 30}) {
        const ChunkParameters parameters = chunk_parameters_for_file(size);
        EXPECT_LE(size / parameters.min_size + 1, most_index_chunks) << size;
    }
    test::TempDir dir;
    test::write_file(dir / "file", test::random_bytes(1 << 20, 5));
    for (std::uint32_t average = smallest_index_average; average <= largest_index_average; average *= 2) {
        SCOPED_TRACE(average);
        const ChunkParameters parameters = chunk_parameters_for(average);
        const ChunkIndex index{parameters, 1 << 20, cut_file(dir / "file", parameters).chunks};
        ASSERT_GT(index.chunks.size(), (1u << 20) / (4 * average));
        EXPECT_TRUE(decode_chunk_index(encode_chunk_index(index)) == as_read(index));
    }
}

TEST(ChunkIndex, LargestSizeHoldsTheIndexOfAnyCut) {
    for (const std::uint64_t size : {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{64}, std::uint64_t{1000}}) {
        // The most chunks a file can have: all of the minimum size, and a shorter last one.
        ChunkIndex index{{64, 128, 256}, size, {}};
        // A size of 1000 gives 15 chunks of 64 bytes and a last one of 40, so 16 records and 40 +
        // 44 * 16 = 744 bytes. A size of 0 gives no chunk, only the header. The digests stay empty
        // because only the encoded size matters.
        for (std::uint64_t offset = 0; offset < size; offset += 64)
            index.chunks.push_back(
                {offset, static_cast<std::uint32_t>(std::min<std::uint64_t>(64, size - offset)), {}});
        EXPECT_GE(largest_chunk_index_size(size, index.parameters), encode_chunk_index(index).size()) << size;
    }
}

TEST(ChunkIndex, LiesBesideItsFile) {
    // The suffix is added after the existing extension instead of replacing it, and the space in
    // the name is kept.
    EXPECT_EQ(chunk_index_path("data/levels/level 1.dat"), "data/levels/level 1.dat.chunks");
}

}  // namespace
}  // namespace kestrune
