// The archive's check and extraction work through the members on several threads: the error raised
// is still the first failing member's in the archive's order, what stays on disk is what one thread
// would have left, and every written member is counted once.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/paths.h"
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

// Flips the first byte of `marker`'s first occurrence in `file`, reading a piece at a time.
void flip_first_byte_of(const fs::path& file, const std::string& marker) {
    std::fstream stream(file, std::ios::in | std::ios::out | std::ios::binary);
    std::string piece(1 << 20, '\0');
    for (std::streamoff offset = 0;;) {
        stream.seekg(offset);
        stream.read(piece.data(), static_cast<std::streamsize>(piece.size()));
        const auto got = static_cast<std::size_t>(stream.gcount());
        stream.clear();
        const auto at = std::string_view(piece.data(), got).find(marker);
        if (at != std::string_view::npos) {
            stream.seekp(offset + static_cast<std::streamoff>(at));
            stream.put(static_cast<char>(piece[at] ^ 1));
            return;
        }
        ASSERT_EQ(got, piece.size()) << marker << " is not in " << file;
        offset += static_cast<std::streamoff>(got - marker.size());
    }
}

// Stored members, so that a damaged byte passes for data and only the CRC-32 tells. Made and
// damaged a piece at a time: a test that holds 16 MiB blocks leaves the allocator handing later
// tests' large blocks out differently, and those measure their memory.
void make_damaged_archive(const fs::path& file, const std::vector<Member>& members) {
    const auto size_of = [](const std::string& kind) -> std::size_t {
        return kind == "big" ? 16u << 20 : kind == "bad" ? 1000 : 100;
    };
    const auto marker_of = [](const Member& member) { return "<damaged here: " + member.name + ">"; };
    std::vector<ZipEntry> entries;
    std::vector<fs::path> sources;
    for (const auto& member : members) {
        std::string piece;
        while (piece.size() < std::min<std::size_t>(size_of(member.kind), 1 << 20)) piece += member.name;
        const auto source = file.parent_path() / ("source" + std::to_string(sources.size()));
        std::ofstream out(source, std::ios::binary);
        for (std::size_t left = size_of(member.kind); left > 0;) {
            const auto step = std::min(left, piece.size());
            // The marker ends 10 bytes before the member does.
            if (member.kind != "good" && left == step)
                piece.replace(step - 10 - marker_of(member).size(), marker_of(member).size(), marker_of(member));
            out.write(piece.data(), static_cast<std::streamsize>(step));
            left -= step;
        }
        sources.push_back(source);
    }
    int code = 0;
    zip_t* zip = zip_open(path_to_utf8(file).c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    ASSERT_NE(zip, nullptr);
    for (std::size_t i = 0; i < members.size(); ++i) {
        zip_source_t* source = zip_source_file(zip, path_to_utf8(sources[i]).c_str(), 0, -1);
        const zip_int64_t index = zip_file_add(zip, members[i].name.c_str(), source, ZIP_FL_ENC_UTF_8);
        ASSERT_GE(index, 0) << zip_strerror(zip);
        ASSERT_EQ(zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0), 0);
    }
    ASSERT_EQ(zip_close(zip), 0) << zip_strerror(zip);
    for (std::size_t i = 0; i < members.size(); ++i) {
        fs::remove(sources[i]);
        if (members[i].kind != "good") flip_first_byte_of(file, marker_of(members[i]));
    }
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

// A deflated member, patched where its headers or its data say one thing and the content another.
class DeflatedMember {
public:
    explicit DeflatedMember(const fs::path& file) : file_(file) {
        std::string content;
        for (int i = 0; content.size() < 100000; ++i) content += "line " + std::to_string(i * 7919 % 1000) + "\n";
        make_zip(file, {{"first.txt", "first"}, {name, content}});
        bytes_ = read_file(file);
    }

    // Little-endian fields of the local header, then the same of the central directory's entry.
    void add_to_field(std::size_t local_offset, std::size_t central_offset, std::uint32_t delta) {
        add_at(header("PK\x03\x04", 30) + local_offset, delta);
        add_at(header("PK\x01\x02", 46) + central_offset, delta);
    }
    void overwrite_data(const std::string& bytes) {
        const auto local = header("PK\x03\x04", 30);
        const auto data = local + 30 + std::string(name).size() + field(local + 28, 2);
        bytes_.replace(data, bytes.size(), bytes);
    }
    void save() const { test::write_file(file_, bytes_); }

    static constexpr const char* name = "data.bin";

private:
    std::size_t header(const std::string& signature, std::size_t name_offset) const {
        for (auto at = bytes_.find(signature); at != std::string::npos; at = bytes_.find(signature, at + 1))
            if (bytes_.compare(at + name_offset, std::string(name).size(), name) == 0) return at;
        ADD_FAILURE() << "no header for " << name;
        return 0;
    }
    std::uint32_t field(std::size_t at, int width) const {
        std::uint32_t value = 0;
        for (int i = width - 1; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes_[at + i]);
        return value;
    }
    void add_at(std::size_t at, std::uint32_t delta) {
        const std::uint32_t value = field(at, 4) + delta;
        for (int i = 0; i < 4; ++i) bytes_[at + i] = static_cast<char>(value >> (8 * i) & 0xFF);
    }

    fs::path file_;
    std::string bytes_;
};

TEST_F(ArchiveThreads, RefuseDeflatedMembersWhoseContentIsNotWhatTheArchiveSays) {
    struct Case {
        const char* what;
        std::function<void(DeflatedMember&)> patch;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"another CRC-32", [](DeflatedMember& member) { member.add_to_field(14, 16, 1); }, "CRC error"},
        {"a reserved block type", [](DeflatedMember& member) { member.overwrite_data("\xFF\xFF"); },
         "the compressed data is damaged (invalid block type)"},
        {"compressed data cut short", [](DeflatedMember& member) { member.add_to_field(18, 20, -100u); },
         "the compressed data ends early"},
        {"content shorter than declared", [](DeflatedMember& member) { member.add_to_field(22, 24, 1); },
         "the content is shorter than the archive declares"},
        {"content longer than declared", [](DeflatedMember& member) { member.add_to_field(22, 24, -1u); },
         "the content is longer than the archive declares"},
    };
    for (const auto& damage : cases) {
        SCOPED_TRACE(damage.what);
        fs::remove_all(destination);
        DeflatedMember member(archive);
        damage.patch(member);
        member.save();

        const std::string expected = std::string("\"") + DeflatedMember::name + "\" from the archive ";
        for (const auto& error : {error_of([&] { check_zip_extracts(archive, destination); }),
                                  error_of([&] { safe_extract_zip(archive, destination); })}) {
            EXPECT_THAT(error, ::testing::HasSubstr(expected));
            EXPECT_THAT(error, ::testing::EndsWith(damage.reason));
        }
        EXPECT_EQ(tree_of(destination), std::vector<std::string>{"first.txt"});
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
    EXPECT_EQ(member_thread_count(1000, 1000), std::min(cores, 16u));
    EXPECT_EQ(member_thread_count(1000, 1), 1u);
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
