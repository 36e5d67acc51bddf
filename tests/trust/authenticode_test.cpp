// The signer of a Windows program's Authenticode signature, on real programs signed by osslsigncode.
#include "trust/authenticode.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

#include "support/authenticode_fixtures.h"
#include "support/error_of.h"
#include "support/temp_dir.h"

namespace kestrune {
namespace {

using test::authenticode_certificate;
using test::authenticode_fixture;

// Reads the signer out of signed programs and checks three outcomes: a certificate, no signature,
// or an error that names the file. The refusal test works on copies of two signed fixtures. It
// takes byte offsets from layout_of, changes one thing per case, writes the copy to disk and
// matches the error text. The offset helpers do no bounds checks, so they suit only well-formed
// PE32+ fixtures, measured before they are damaged.
class AuthenticodeSigner : public test::AuthenticodeFixtureTest {};

// Little-endian, read from the highest byte down: i runs 3, 2, 1, 0. Bytes 78 56 34 12 give
// 0x12345678. The cast to unsigned char keeps a byte of 0x80 or more from being sign-extended over
// the bits already gathered.
std::uint32_t read_u32(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 4; i-- > 0;) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// The inverse of read_u32: it overwrites four bytes in place, so no later offset shifts.
void write_u32(std::string& bytes, std::size_t at, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
}

// Where a signed PE32+ program's security directory entry, last section header, certificate table
// and PKCS#7 message lie.
struct SignatureLayout {
    // Offsets from the start of the file; pkcs7_end is one past the message's last byte.
    std::size_t directory, last_section, table, pkcs7, pkcs7_end;
};
SignatureLayout layout_of(const std::string& program) {
    // The DOS header holds the offset of "PE\0\0" at 0x3c; the COFF header starts after those four
    // bytes and is itself 20 bytes long.
    const std::size_t coff = read_u32(program, 0x3c) + 4;
    const std::size_t optional_header = coff + 20;
    // The optional header's size is a 16-bit field, so the mask drops the two bytes of the next
    // field that read_u32 takes along. The section count below is masked for the same reason.
    const std::size_t sections = optional_header + (read_u32(program, coff + 16) & 0xffff);
    // Section headers are 40 bytes each: with three sections the last one starts 80 bytes into the
    // table.
    const std::size_t last_section = sections + 40 * ((read_u32(program, coff + 2) & 0xffff) - 1);
    // In PE32+ the data directories start 112 bytes into the optional header, 8 bytes each, and
    // the certificate table is entry 4. PE32 has them elsewhere, so this function must not be
    // given such a program.
    const std::size_t directory = optional_header + 112 + 4 * 8;
    // Unlike the other directory entries, this one holds a file offset and not a memory address,
    // so it can index the string directly.
    const std::size_t table = read_u32(program, directory);
    // An 8-byte header (length, revision, type) precedes the message.
    const std::size_t pkcs7 = table + 8;
    // SEQUENCE with a two-byte length: 30 82 HH LL.
    EXPECT_EQ(static_cast<unsigned char>(program[pkcs7 + 1]), 0x82);
    // The length leaves out the four bytes of tag and length: 30 82 05 DC means 1500 bytes of
    // content and an end at pkcs7 + 1504.
    const std::size_t length =
        (static_cast<unsigned char>(program[pkcs7 + 2]) << 8) | static_cast<unsigned char>(program[pkcs7 + 3]);
    return {directory, last_section, table, pkcs7, pkcs7 + 4 + length};
}

// Where the image digest that the signed content names lies: the first SHA-256 DigestInfo after the
// content type SpcIndirectDataContent (1.3.6.1.4.1.311.2.1.4).
std::size_t content_digest_at(const std::string& program) {
    const std::string content_type("\x06\x0a\x2b\x06\x01\x04\x01\x82\x37\x02\x01\x04", 12);
    // The explicit length is needed because the text contains a zero byte. It ends with 04 20, the
    // header of a 32-byte octet string, so the digest begins right after the match.
    const std::string sha256_digest_info("\x06\x09\x60\x86\x48\x01\x65\x03\x04\x02\x01\x05\x00\x04\x20", 15);
    const std::size_t found = program.find(sha256_digest_info, program.find(content_type));
    EXPECT_NE(found, std::string::npos);
    return found + sha256_digest_info.size();
}

TEST_F(AuthenticodeSigner, GivesTheSigningCertificateOfEachSignedProgram) {
    const auto a = authenticode_certificate("a");
    const auto b = authenticode_certificate("b");
    // With equal certificates the cases below could not show whose signature was read.
    ASSERT_NE(a, b);
    struct Case {
        const char* program;
        const std::vector<unsigned char>& signer;
    };
    for (const Case& c :
         {Case{"signed-a.exe", a}, Case{"signed-b.exe", b}, Case{"signed-a-sha1.exe", a}, Case{"signed-a-pe32.exe", a},
          Case{"signed-a-timestamped.exe", a}, Case{"signed-a-nested-b.exe", a}, Case{"signed-a-overlay.exe", a}}) {
        SCOPED_TRACE(c.program);
        EXPECT_EQ(authenticode_signer(authenticode_fixture(c.program)), c.signer);
    }
}

TEST_F(AuthenticodeSigner, FindsNoSignatureInUnsignedProgramsAndOtherFiles) {
    test::TempDir dir;
    test::write_file(dir / "notes.txt", "MZ is how a program starts, but this is text\n");
    test::write_file(dir / "empty", "");
    // A DOS header whose e_lfanew points past the end, and one pointing at no "PE\0\0".
    std::string dos(64, '\0');
    // The offset field becomes 0xf0 = 240, past the end of 64 bytes. With 256 bytes of 'x'
    // appended the file has 320, so 240 lies inside it but holds "xxxx".
    dos[0] = 'M', dos[1] = 'Z', dos[0x3c] = '\xf0';
    test::write_file(dir / "dos-past-end.exe", dos);
    test::write_file(dir / "dos-only.exe", dos + std::string(0x100, 'x'));
    for (const auto& file : {authenticode_fixture("unsigned.exe"), authenticode_fixture("not-a-program.elf"),
                             dir / "notes.txt", dir / "empty", dir / "dos-past-end.exe", dir / "dos-only.exe"}) {
        SCOPED_TRACE(file.string());
        EXPECT_EQ(authenticode_signer(file), std::nullopt);
    }
}

TEST_F(AuthenticodeSigner, RefusesASignatureThatNoLongerCoversTheFileNamingIt) {
    const std::string signed_a = test::read_file(authenticode_fixture("signed-a.exe"));
    const std::string with_overlay = test::read_file(authenticode_fixture("signed-a-overlay.exe"));
    const SignatureLayout at = layout_of(signed_a);
    // The overlay program needs its own table offset; those in `at` hold for signed_a alone.
    const std::size_t overlay_table = layout_of(with_overlay).table;
    struct Case {
        const char* name;
        const std::string& program;
        std::function<void(std::string&)> damage;
        const char* message;
    };
    const std::vector<Case> cases{
        {"code", signed_a, [](std::string& p) { p[0x4e] ^= 1; }, "changed after it was signed"},  // DOS stub text
        {"after the last section", with_overlay, [&](std::string& p) { p[overlay_table - 500] ^= 1; },
         "changed after it was signed"},
        {"appended", signed_a, [](std::string& p) { p += '\0'; }, "1 bytes follow it"},
        // The digest stays the same, but the loader would read the table's bytes as the section's.
        {"table moved in front of the last section", signed_a,
         [&](std::string& p) {
             // Offset 20 of a section header is where the section's data starts in the file;
             // offset 16, changed in the next case, is the size of that data.
             const std::size_t section_start = read_u32(p, at.last_section + 20);
             const std::string table = p.substr(at.table);
             // The table runs to the end of the file and the section starts before it, so erasing
             // first leaves section_start valid. The directory entry lies in the headers, ahead of
             // the insertion, and keeps its offset too.
             p.erase(at.table);
             p.insert(section_start, table);
             write_u32(p, at.directory, static_cast<std::uint32_t>(section_start));
         },
         "bytes follow it"},
        {"section reaching into the table", signed_a,
         [&](std::string& p) { write_u32(p, at.last_section + 16, read_u32(p, at.last_section + 16) + 8); },
         "overlaps a section of the program"},
        {"signature value", signed_a, [&](std::string& p) { p[at.pkcs7_end - 10] ^= 1; }, "does not verify"},
        {"signed attributes", signed_a, [&](std::string& p) { p[at.pkcs7_end - 300] ^= 1; }, "does not verify"},
        // A's signed content naming the digest of another program: the digests agree, the signature not.
        {"content for another program", with_overlay,
         [&](std::string& p) {
             std::string table = signed_a.substr(at.table);
             // Equal sizes let the table be swapped without moving anything or changing its
             // recorded length. A failed ASSERT leaves only this lambda, not the test.
             ASSERT_EQ(p.size() - overlay_table, table.size());
             const std::size_t digest = content_digest_at(table);
             // content_digest_at counts from the start of the string it gets, here the table
             // alone, so overlay_table is added back to reach the digest in p.
             table.replace(digest, 32, p.substr(overlay_table + content_digest_at(p.substr(overlay_table)), 32));
             p.replace(overlay_table, table.size(), table);
         },
         "does not verify"},
        // The SignedData's first list: the digest algorithms its signers use.
        {"unknown digest algorithm listed", signed_a,
         [&](std::string& p) {
             const std::string sha256_oid("\x06\x09\x60\x86\x48\x01\x65\x03\x04\x02\x01", 11);
             // Only the last byte of the identifier changes, so all lengths still fit and the
             // message stays readable: the algorithm is what gets refused, not the encoding.
             p[p.find(sha256_oid, at.pkcs7) + sha256_oid.size() - 1] = '\x7f';
         },
         "names a digest algorithm other than"},
        {"message", signed_a, [&](std::string& p) { p[at.pkcs7] = '\x31'; }, "cannot be read"},
        {"truncated table", signed_a, [&](std::string& p) { p.resize(at.table + 100); }, "lies outside the file"},
        {"entry longer than its table", signed_a, [&](std::string& p) { p[at.table + 2] = '\x10'; },
         "damaged or truncated certificate table"},
    };
    test::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy for each case, so damage does not add up.
        std::string program = c.program;
        c.damage(program);
        const auto file = dir / "Kestrune Launcher Setup.exe";
        test::write_file(file, program);
        const std::string error = test::error_of([&] { authenticode_signer(file); });
        EXPECT_NE(error.find("The Authenticode signature of " + file.string()), std::string::npos) << error;
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

TEST_F(AuthenticodeSigner, AMissingFileIsAnErrorNotAnUnsignedProgram) {
    test::TempDir dir;
    EXPECT_NE(test::error_of([&] { authenticode_signer(dir / "absent.exe"); }).find("absent.exe"), std::string::npos);
}

}  // namespace
}  // namespace kestrune
