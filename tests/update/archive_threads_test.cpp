// The archive's check and extraction work through the members on several threads: the error raised
// is still the first failing member's in the archive's order, what stays on disk is what one thread
// would have left, and every written member is counted once.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/usable_cores.h"
#include "support/temp_dir.h"
#include "update/archive.h"
#include "update/archive_fixtures.h"
#include "update/zip_member_threads.h"

namespace kestrune {
namespace {

using test::make_zip;
using test::read_file;
using test::tree_of;
using test::ZipEntry;
namespace fs = std::filesystem;

template <typename Work>
std::string error_of(Work work) {
    try {
        work();
    } catch (const std::exception& error) {
        return error.what();
    }
    return "no error";
}

struct Member {
    std::string name;
    // "good"; "big": 16 MiB whose damage (one byte, 10 from its end) shows only once all of it is
    // read; "bad": 1,000 bytes, damaged, read in no time.
    std::string kind = "good";
};

// Stored members, so that a damaged byte passes for data and only the CRC-32 tells.
void make_damaged_archive(const fs::path& file, const std::vector<Member>& members) {
    const auto size_of = [](const std::string& kind) -> std::size_t {
        return kind == "big" ? 16u << 20 : kind == "bad" ? 1000 : 100;
    };
    std::vector<ZipEntry> entries;
    for (const auto& member : members) {
        std::string content;
        while (content.size() < size_of(member.kind)) content += member.name;
        content.resize(size_of(member.kind));
        entries.push_back({member.name, content, ZIP_FL_ENC_UTF_8, ZIP_CM_STORE});
    }
    make_zip(file, entries);
    std::string bytes = read_file(file);
    for (const auto& entry : entries) {
        if (entry.content.size() == size_of("good")) continue;
        // The name twice over is found only in the member's data, not in its headers.
        const auto at = bytes.find(entry.content.substr(0, 2 * entry.name.size()));
        ASSERT_NE(at, std::string::npos) << entry.name;
        bytes[at + entry.content.size() - 10] ^= 1;
    }
    test::write_file(file, bytes);
}

class ArchiveThreads : public ::testing::Test {
protected:
    test::TempDir temp;
    fs::path archive = temp / "test.zip";
    fs::path destination = temp / "game";
};

// While one thread is still reading a large member that turns out damaged at its end, others have
// long met a quick failure further on: the large one is named all the same, and the extraction
// leaves only the members before it.
TEST_F(ArchiveThreads, NameTheFirstFailingMemberInTheArchivesOrder) {
    std::vector<Member> good_ones;
    for (int i = 0; i < 40; ++i) good_ones.push_back({"good" + std::to_string(i) + ".txt"});
    const auto with_good_ones = [&](std::vector<Member> members) {
        members.insert(members.begin() + 2, good_ones.begin(), good_ones.end());
        return members;
    };
    struct Case {
        const char* what;
        std::vector<Member> members;
        std::string message_part;
        std::vector<std::string> left_behind;
    };
    const std::vector<Case> cases = {
        {"a large damaged member, then a small damaged one",
         with_good_ones({{"first.txt"}, {"big.bin", "big"}, {"late.bin", "bad"}}),
         "\"big.bin\"",
         {"first.txt"}},
        {"a large damaged member, then a name that climbs out",
         with_good_ones({{"first.txt"}, {"big.bin", "big"}, {"../late.txt"}}),
         "\"big.bin\"",
         {"first.txt"}},
        {"a name that climbs out, then a damaged member",
         with_good_ones({{"first.txt"}, {"../early.txt"}, {"late.bin", "bad"}}),
         "Archive ZIP invalide : ../early.txt",
         {"first.txt"}},
        {"several damaged members",
         with_good_ones({{"first.txt"}, {"bad1.bin", "bad"}, {"bad2.bin", "bad"}, {"bad3.bin", "bad"}}),
         "\"bad1.bin\"",
         {"first.txt"}},
    };
    for (const auto& broken : cases) {
        SCOPED_TRACE(broken.what);
        fs::remove_all(destination);
        make_damaged_archive(archive, broken.members);

        EXPECT_THAT(error_of([&] { check_zip_extracts(archive, destination); }),
                    ::testing::HasSubstr(broken.message_part));
        EXPECT_THAT(error_of([&] { safe_extract_zip(archive, destination); }),
                    ::testing::HasSubstr(broken.message_part));
        EXPECT_EQ(tree_of(destination), broken.left_behind);
    }
}

// Folders are made before any file is written; a file and a folder of one name still fail on the
// later of the two members, as they would one after the other.
TEST_F(ArchiveThreads, AFileAndAFolderOfOneNameFailOnTheLaterMember) {
    struct Case {
        std::vector<ZipEntry> members;
        std::string message_part;
        std::vector<std::string> left_behind;
    };
    const std::vector<Case> cases = {
        {{{"a", "file"}, {"a/b", "in a folder"}}, "Cannot create the folder", {"a"}},
        {{{"a/b", "in a folder"}, {"a", "file"}}, "Cannot write", {"a/", "a/b"}},
    };
    for (const auto& conflict : cases) {
        SCOPED_TRACE(conflict.members.front().name);
        fs::remove_all(destination);
        make_zip(archive, conflict.members);

        EXPECT_THAT(error_of([&] { safe_extract_zip(archive, destination); }),
                    ::testing::HasSubstr(conflict.message_part));
        EXPECT_EQ(tree_of(destination), conflict.left_behind);
    }
}

// Two names for one file on Windows (letter case): the later member's content, whole, as when the
// members are written one after the other; two files where the system tells the names apart.
TEST_F(ArchiveThreads, NamesThatDifferOnlyInCaseEndAsTheLaterMember) {
    std::vector<ZipEntry> members = {{"Data.bin", std::string(4 << 20, 'x')}, {"data.bin", "the later one"}};
    for (int i = 0; i < 20; ++i) members.push_back({"other" + std::to_string(i) + ".txt", "other"});
    make_zip(archive, members);

    safe_extract_zip(archive, destination);

    if (tree_of(destination).size() == members.size()) {
        EXPECT_EQ(read_file(destination / "Data.bin"), members[0].content);
        EXPECT_EQ(read_file(destination / "data.bin"), members[1].content);
    } else {
        EXPECT_EQ(tree_of(destination).size(), members.size() - 1);
        EXPECT_EQ(read_file(destination / "data.bin"), members[1].content);
    }
}

TEST_F(ArchiveThreads, ExtractedBytesAddUpToTheFileMembers) {
    std::vector<ZipEntry> members = {{"folder/", ""}, {"empty.txt", ""}};
    std::uint64_t total = 0;
    for (int i = 0; i < 300; ++i) {
        const std::string content(static_cast<std::size_t>(i * 7919 % 20000), static_cast<char>('a' + i % 26));
        members.push_back({"folder/" + std::to_string(i) + ".bin", content, ZIP_FL_ENC_UTF_8,
                           i % 3 == 0 ? ZIP_CM_STORE : ZIP_CM_DEFLATE});
        total += content.size();
    }
    make_zip(archive, members);

    std::atomic<std::uint64_t> extracted{0};
    std::atomic<int> calls{0};
    safe_extract_zip(archive, destination, [&](std::uint64_t bytes) {
        extracted += bytes;
        ++calls;
    });

    EXPECT_EQ(extracted, total);
    EXPECT_EQ(calls, 301);  // the files, not the folder entry
    EXPECT_EQ(read_file(destination / "folder" / "299.bin"), members.back().content);
}

// Each thread's reader holds its own copy of the central directory (libzip keeps some 340 bytes a
// member): an archive of many members gets fewer threads, so that together they stay well inside
// the installation's memory goal of 64 MiB.
TEST(MemberThreadCount, IsBoundedByTheCoresTheWorkAndTheMemory) {
    const unsigned cores = platform::usable_cores();
    EXPECT_EQ(member_thread_count(5000, 5000), std::min(cores, 16u));
    EXPECT_EQ(member_thread_count(5000, 1), 1u);
    for (const std::uint64_t members : {20000, 50000, 200000, 5000000}) {
        SCOPED_TRACE(members);
        const unsigned threads = member_thread_count(members, members);
        EXPECT_GE(threads, 1u);
        if (threads > 1) {
            EXPECT_LE(threads * (members * 340 + (1u << 20)), 64u << 20);
        }
    }
}

}  // namespace
}  // namespace kestrune
