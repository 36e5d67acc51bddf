// Extracting real archives made by libzip, the `zip` tool and Python: names, encodings, ZIP64,
// damaged and hostile archives, and what each failure leaves on disk.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "update/archive.h"
#include "update/archive_fixtures.h"

namespace kestrune {
namespace {

using test::make_zip;
using test::python_zip;
using test::read_file;
using test::tree_of;
using test::write_file;
using test::ZipEntry;
namespace fs = std::filesystem;

// Builds a real archive for each case, extracts it into a folder that does not exist beforehand
// unless the test fills it, and compares the resulting tree, file contents and error text. Failure
// tests put a good member ahead of the bad one where they can, so the tree also shows how far
// extraction got. Listing the whole temporary folder, or a folder beside the destination, shows
// whether anything escaped.
class SafeExtractZip : public ::testing::Test {
protected:
    // Must stay the first member: the two paths below are built from it, and members are
    // initialised in the order of their declaration.
    test::TempDir temp;
    fs::path archive = temp / "test.zip";
    fs::path destination = temp / "install" / "game";

    // Turns success into the text "no error", so a test that expects a failure prints a readable
    // mismatch instead of ending on an exception.
    std::string extraction_error() {
        try {
            safe_extract_zip(archive, destination);
        } catch (const std::exception& error) {
            return error.what();
        }
        return "no error";
    }
};

// The archive holds an entry for saves/empty, yet no such folder may appear: folders are made only
// as the paths of files need them.
TEST_F(SafeExtractZip, ExtractsFilesOfAZipToolArchiveAndSkipsFolderEntries) {
    const auto source = temp / "source";
    write_file(source / "Kestrune.exe", "MZ game");
    write_file(source / "data" / "levels" / "1.dat", std::string(200000, 'L'));
    write_file(source / "readme.txt", "new readme");
    fs::create_directories(source / "saves" / "empty");
    test::zip_tool(source, {"-q", "-r", archive.string().c_str(), "."});
    // Extraction adds to what is there: a same-named file is replaced, the others stay.
    write_file(destination / "readme.txt", "old readme that was longer");
    write_file(destination / "keep.txt", "keep");

    std::vector<std::uint64_t> told;  // what the run's progress hears: each file member's unpacked bytes
    safe_extract_zip(archive, destination, [&](std::uint64_t bytes) { told.push_back(bytes); });

    EXPECT_EQ(tree_of(destination), (std::vector<std::string>{"Kestrune.exe", "data/", "data/levels/",
                                                              "data/levels/1.dat", "keep.txt", "readme.txt"}));
    // The order in which the zip tool walks a folder is not fixed, so the sizes are sorted before
    // the comparison: 7 for "MZ game", 10 for "new readme" and 200000. Folder entries report
    // nothing, or zeros would show up here.
    std::sort(told.begin(), told.end());
    EXPECT_EQ(told, (std::vector<std::uint64_t>{7, 10, 200000}));
    EXPECT_EQ(read_file(destination / "Kestrune.exe"), "MZ game");
    EXPECT_EQ(read_file(destination / "data" / "levels" / "1.dat"), std::string(200000, 'L'));
    // The old text was longer, so a file overwritten without being cut would keep its tail.
    EXPECT_EQ(read_file(destination / "readme.txt"), "new readme");
}

TEST_F(SafeExtractZip, BackslashesSeparateFoldersAndTheDestinationIsNormalised) {
    // The second name comes down to a/c.txt, and no folder b is left from the detour. The trailing
    // backslash marks the third as a folder entry, which is skipped.
    make_zip(archive, {{"bin\\win64\\Kestrune.exe", "exe"}, {"a\\.\\b\\..\\c.txt", "c"}, {"empty\\", ""}});
    // This names the same folder as `destination`, but a plain text comparison of member paths
    // with it would fail. The folder x does not exist.
    safe_extract_zip(archive, temp / "install" / "x" / ".." / "game" / "");

    EXPECT_EQ(tree_of(destination),
              (std::vector<std::string>{"a/", "a/c.txt", "bin/", "bin/win64/", "bin/win64/Kestrune.exe"}));
}

TEST_F(SafeExtractZip, DecodesNamesByTheUtf8FlagElseAsCodePage437) {
    make_zip(archive, {
                          {"caf\x82\xe1.txt", "cp437", ZIP_FL_ENC_CP437},   // 0x82 é, 0xE1 ß in code page 437
                          {"na\xc3\xafve.txt", "utf-8", ZIP_FL_ENC_UTF_8},  // flagged: taken as it is
                      });
    safe_extract_zip(archive, destination);
    EXPECT_EQ(read_file(destination / fs::path(u8"caféß.txt")), "cp437");
    EXPECT_EQ(read_file(destination / fs::path(u8"naïve.txt")), "utf-8");
}

TEST_F(SafeExtractZip, TakesTheNamesPythonFlagsAsUtf8) {
    // Python sets the UTF-8 flag by itself for names outside ASCII.
    python_zip(archive, "with zipfile.ZipFile(sys.argv[1], 'w') as z: z.writestr('été/über.txt', 'python')");
    safe_extract_zip(archive, destination);
    EXPECT_EQ(read_file(destination / fs::path(u8"été") / fs::path(u8"über.txt")), "python");
}

TEST_F(SafeExtractZip, ReadsZip64Members) {
    // force_zip64 gives small members the ZIP64 fields, so no file of 4 GiB is needed. The Python
    // assert looks for those fields in the result; without it the test could pass on an ordinary
    // archive.
    python_zip(archive, R"(
with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:
    for name, size in (('a.bin', 300000), ('sub/b.bin', 5)):
        with z.open(name, 'w', force_zip64=True) as member:
            member.write(bytes(i % 251 for i in range(size)))
data = open(sys.argv[1], 'rb').read()
assert data.count(b'\x01\x00\x10\x00') >= 2, 'no ZIP64 extra field'
)");
    safe_extract_zip(archive, destination);
    std::string expected;
    // A period of 251 does not divide buffer sizes that are powers of two, so a block written
    // twice or in the wrong place would change the result.
    for (int i = 0; i < 300000; ++i) expected += static_cast<char>(i % 251);
    EXPECT_EQ(read_file(destination / "a.bin"), expected);
    EXPECT_EQ(read_file(destination / "sub" / "b.bin"), expected.substr(0, 5));
}

// A member that would land outside the destination, or on the destination itself, stops the
// extraction with its stored name; the members before it stay and nothing is written outside.
TEST_F(SafeExtractZip, RefusesNamesOutsideTheDestination) {
    // An absolute name is a case of its own: joining it to the destination with the path operator
    // / would discard the destination entirely.
    const std::string outside_file = (temp / "outside.txt").string();
    for (const std::string& name :
         std::vector<std::string>{"..", "../x", "../../x", "sub/../../x", "a\\..\\..\\x", "./../x", ".", "a/..", "./",
                                  "C:\\x", "c:x", outside_file}) {
        SCOPED_TRACE(name);
        fs::remove_all(destination);
        // The bad name stands in the middle: first.txt must remain and last.txt must not appear,
        // which shows that extraction stops there rather than skipping the member.
        make_zip(archive, {{"first.txt", "1"}, {name, "escaped"}, {"last.txt", "3"}});

        const std::string error = extraction_error();

        if (name == "./") {  // a folder entry: skipped like any other
            EXPECT_EQ(error, "no error");
            continue;
        }
        // The name is reported as stored, with its backslashes and dots, not in its resolved form.
        EXPECT_EQ(error, "Archive ZIP invalide : " + name);
        EXPECT_EQ(tree_of(destination), std::vector<std::string>{"first.txt"});
        // "../x" would land in install/ and "../../x" beside test.zip, so the listing starts at
        // the temporary folder.
        EXPECT_EQ(tree_of(temp.path()),
                  (std::vector<std::string>{"install/", "install/game/", "install/game/first.txt", "test.zip"}));
    }
}

struct BrokenArchive {
    const char* what;
    std::function<void(const fs::path& archive)> make;
    // Looked for anywhere in the error text, so the rest of the message is free to change.
    const char* message_part;
    std::vector<std::string> left_behind;  // below the destination
};

TEST_F(SafeExtractZip, FailsOnDamagedEncryptedAndUnreadableArchives) {
    // After "a.txt", a deflated member of `size` zero bytes whose central directory says `declared`.
    const auto zeros_declared_as = [](const std::string& size, const std::string& declared) {
        // Captures by value, because the function runs long after the argument strings are gone.
        return [=](const fs::path& file) {
            // Both strings are pasted in as Python expressions: "5 << 20" makes 5242880 real
            // bytes, against a declared 1000. The size is altered before the archive is closed,
            // which is when the central directory gets written.
            python_zip(file,
                       "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
                       "    z.writestr('a.txt', 'fine')\n"
                       "    z.writestr('bomb.bin', bytes(" +
                           size +
                           "))\n"
                           "    z.getinfo('bomb.bin').file_size = " +
                           declared + "\n");
        };
    };
    // An empty last field means that the archive is refused before anything is written; {"a.txt"}
    // means that the second member failed after the first was complete.
    const std::vector<BrokenArchive> cases = {
        {"not a zip",
         [](const fs::path& file) { write_file(file, "just some text, no archive"); },
         "Not a zip archive",
         {}},
        {"truncated",
         [](const fs::path& file) {
             // Cutting the file in half loses the central directory at its end but keeps the start
             // of a zip, hence a different message from that for plain text.
             make_zip(file, {{"a.txt", std::string(50000, 'a')}, {"b.txt", "b"}});
             fs::resize_file(file, fs::file_size(file) / 2);
         },
         "Cannot open the archive",
         {}},
        {"damaged CRC",
         [](const fs::path& file) {
             // The members are stored uncompressed, so flipping one bit amid the 1000 letters
             // spoils only the data and leaves the checksum as the sole thing that disagrees.
             python_zip(file, R"(
with zipfile.ZipFile(sys.argv[1], 'w') as z:
    z.writestr('a.txt', 'fine')
    z.writestr('b.bin', b'B' * 1000)
data = bytearray(open(sys.argv[1], 'rb').read())
data[data.index(b'B' * 1000) + 500] ^= 1
open(sys.argv[1], 'wb').write(data)
)");
         },
         "CRC error",
         {"a.txt"}},
        {"encrypted",
         [](const fs::path& file) {
             write_file(file.parent_path() / "plain" / "a.txt", "secret");
             test::zip_tool(file.parent_path() / "plain", {"-q", "-P", "password", file.string().c_str(), "a.txt"});
         },
         "encrypted",
         {}},
        {"unsupported compression method",
         [](const fs::path& file) {
             // The method is stored twice, in the local header at offset 8 and in the central
             // directory at offset 10. Both are changed so that they agree, and rindex finds the
             // last member's, leaving a.txt readable.
             python_zip(file, R"(
with zipfile.ZipFile(sys.argv[1], 'w') as z:
    z.writestr('a.txt', 'fine')
    z.writestr('b.bin', 'odd')
data = bytearray(open(sys.argv[1], 'rb').read())
for signature, offset in ((b'PK\x03\x04', 8), (b'PK\x01\x02', 10)):
    at = data.rindex(signature)
    data[at + offset:at + offset + 2] = struct.pack('<H', 97)
open(sys.argv[1], 'wb').write(data)
)");
         },
         "unsupported compression method 97",
         {"a.txt"}},
        {"member longer than declared", zeros_declared_as("5 << 20", "1000"), "\"bomb.bin\"", {"a.txt"}},
        {"declared sizes beyond the free space", zeros_declared_as("1 << 20", "1 << 62"), "Not enough free space", {}},
        {"duplicate names",
         [](const fs::path& file) {
             // Python merely warns about a repeated name and writes both members; the filter
             // silences that warning.
             python_zip(file, R"(
import warnings; warnings.simplefilter('ignore')
with zipfile.ZipFile(sys.argv[1], 'w') as z:
    z.writestr('a.txt', 'first')
    z.writestr('a.txt', 'second')
)");
         },
         "Archive ZIP invalide : a.txt",
         {"a.txt"}},
    };
    for (const auto& broken : cases) {
        SCOPED_TRACE(broken.what);
        // Cleared before each case and not after it, because the check below the loop reads what
        // the last case left. The duplicate names must therefore stay last in the list.
        fs::remove_all(destination);
        broken.make(archive);

        EXPECT_THAT(extraction_error(), ::testing::HasSubstr(broken.message_part));
        EXPECT_EQ(tree_of(destination), broken.left_behind);
    }
    EXPECT_EQ(read_file(destination / "a.txt"), "first");  // of the last case: the first of two members stays
}

TEST_F(SafeExtractZip, WritesLinkMembersAsPlainFiles) {
    write_file(temp / "outside.txt", "outside");
    const auto source = temp / "source";
    fs::create_directories(source);
    fs::create_symlink(temp / "outside.txt", source / "file_link");
    fs::create_symlink(temp.path(), source / "folder_link");
    // With --symlinks the tool stores each link as a member whose content is the target's path,
    // which is why file_link is later expected to contain that path.
    test::zip_tool(source, {"-q", "--symlinks", archive.string().c_str(), "file_link", "folder_link"});

    safe_extract_zip(archive, destination);

    // symlink_status looks at the entry itself. A plain is_regular_file on the path would follow a
    // link to outside.txt and pass wrongly.
    for (const char* name : {"file_link", "folder_link"})
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(destination / name)));
    EXPECT_EQ(read_file(destination / "file_link"), (temp / "outside.txt").string());
    EXPECT_EQ(read_file(temp / "outside.txt"), "outside");
}

TEST_F(SafeExtractZip, NeverWritesThroughLinksStandingInTheDestination) {
    write_file(temp / "outside" / "target.txt", "outside");
    fs::create_directories(destination);
    fs::create_symlink(temp / "outside" / "target.txt", destination / "file_link");
    fs::create_symlink(temp / "outside", destination / "folder_link");
    // The two members meet different rules: a link in the file's own place is replaced, while a
    // link used as a parent folder stops the extraction. The order matters, since the failure ends
    // the run.
    make_zip(archive, {{"file_link", "replaced"}, {"folder_link/x.txt", "through the link"}});

    EXPECT_THAT(extraction_error(), ::testing::HasSubstr("is a link, not a folder"));

    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(destination / "file_link")));
    EXPECT_EQ(read_file(destination / "file_link"), "replaced");
    // x.txt would be listed here if the second member had gone through folder_link.
    EXPECT_EQ(tree_of(temp / "outside"), std::vector<std::string>{"target.txt"});
    EXPECT_EQ(read_file(temp / "outside" / "target.txt"), "outside");
}

}  // namespace
}  // namespace kestrune
