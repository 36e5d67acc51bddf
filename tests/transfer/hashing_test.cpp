// SHA-256 of files on disk and their validity against a manifest's digest.
#include "transfer/hashing.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "support/temp_dir.h"

namespace kestrune {
namespace {

// Both digests are in lower case, the form `calculate_sha256` returns. The validity tests below
// also derive their upper-case variant from `abc_digest`.
constexpr const char* empty_digest = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
constexpr const char* abc_digest = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

TEST(Sha256, KnownVectors) {
    test::TempDir dir;
    struct Case {
        std::string content, digest;
    };
    const std::vector<Case> cases{
        {"", empty_digest},
        {"abc", abc_digest},
        // FIPS 180-2 long message: a million "a".
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
        // 2 MiB + 1 byte: three pieces, the last one a single byte (digest from coreutils' sha256sum).
        {std::string(2 * 1048576 + 1, 'k'), "b73ba860131eb078db6862c8177c9031ed0694b39ccca112af29f58415b20279"},
    };
    for (const auto& c : cases) {
        // The size identifies the case; the content itself may be two million characters long.
        SCOPED_TRACE(c.content.size());
        // The same file is rewritten for each case, with sizes that only grow: 0, 3, 1000000 and
        // 2097153 bytes.
        test::write_file(dir / "f", c.content);
        EXPECT_EQ(calculate_sha256(dir / "f"), c.digest);
    }
}

TEST(Sha256, UnreadablePathsRaiseNamingTheFile) {
    test::TempDir dir;
    std::filesystem::create_directories(dir / "folder");
    // The two paths fail at different steps. A missing file cannot be opened, whereas Linux opens
    // a folder for reading and refuses only the read, so checking the opening alone would miss it.
    for (const auto& path : {dir / "missing", dir / "folder"}) {
        try {
            calculate_sha256(path);
            ADD_FAILURE() << path << " did not raise";
        } catch (const std::runtime_error& error) {
            EXPECT_NE(std::string(error.what()).find(path.string()), std::string::npos) << error.what();
        }
    }
}

TEST(FileIsValid, ComparesWithTheLowerCasedExpectedDigestUntrimmed) {
    test::TempDir dir;
    test::write_file(dir / "abc", "abc");
    test::write_file(dir / "empty", "");
    std::string upper = abc_digest;
    // `std::toupper` is undefined for negative values, hence the detour through unsigned char.
    // Digits stay as they are.
    for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Only the case of the expected digest is forgiven. A space on either side makes it differ,
    // and an empty digest matches nothing rather than switching the check off. A missing file is
    // simply not valid, although `calculate_sha256` raises for one.
    const std::vector<std::tuple<std::string, std::string, bool>> cases{
        {"abc", abc_digest, true},
        {"abc", upper, true},
        {"abc", std::string(abc_digest) + " ", false},
        {"abc", std::string(" ") + abc_digest, false},
        {"abc", "", false},
        {"abc", empty_digest, false},
        {"empty", empty_digest, true},
        {"missing", abc_digest, false},
    };
    for (const auto& [name, expected, valid] : cases) EXPECT_EQ(file_is_valid(dir / name, expected), valid) << name << " vs '" << expected << "'";
}

TEST(FileIsValid, FolderAtThePathRaises) {
    test::TempDir dir;
    std::filesystem::create_directories(dir / "folder");
    // The digest of no bytes is expected on purpose: code that read nothing from the folder and
    // hashed that would answer "valid" instead of raising.
    EXPECT_THROW(file_is_valid(dir / "folder", empty_digest), std::runtime_error);
}

#ifndef _WIN32
// Windows has no owner read bit: a file the player cannot read is a matter of access lists there.
TEST(FileIsValid, FileWithoutReadPermissionRaises) {
    test::TempDir dir;
    if (::geteuid() == 0) GTEST_SKIP() << "root reads files whatever their permissions";
    test::write_file(dir / "locked", "abc");
    // The folder can still be cleaned up afterwards, since removing a file depends on the
    // permissions of its folder and not on its own.
    std::filesystem::permissions(dir / "locked", std::filesystem::perms::none);
    EXPECT_THROW(file_is_valid(dir / "locked", abc_digest), std::runtime_error);
}
#endif

}  // namespace
}  // namespace kestrune
