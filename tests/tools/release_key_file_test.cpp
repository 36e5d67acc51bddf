// The release key files kestrune-publish takes: minisign secret keys encrypted at any scrypt costs
// libsodium can give them, opened by its own derivation of scrypt's N, r and p; and the files it
// refuses, each with its reason, before it writes anything.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>

#include "foundation/base64.h"
#include "platform/paths.h"
#include "publish_runner.h"
#include "signing_keys.h"
#include "support/temp_dir.h"

namespace kestrune::test {
namespace {

namespace fs = std::filesystem;

struct ScryptLimits {
    const char* name;
    std::uint64_t opslimit;
    std::uint64_t memlimit;
};

void PrintTo(const ScryptLimits& limits, std::ostream* out) { *out << limits.name; }

class EncryptedReleaseKey : public ::testing::TestWithParam<ScryptLimits> {};

// A key that libsodium encrypted opens only when the same N, r and p are derived from its limits:
// otherwise the checksum fails, and the right password reads as a wrong one. minisign signs with
// each key first, which shows the file is a genuine minisign key.
TEST_P(EncryptedReleaseKey, OpensWithTheScryptCostsLibsodiumChose) {
    if (!have_tools({"minisign"})) return;
    const ScryptLimits& limits = GetParam();
    TempDir temp;
    const auto key = libsodium_key_pair(temp / "keys", "p\u00e2ssword", limits.opslimit, limits.memlimit);
    if (!key) return;
    write_file(temp / "note.txt", "signed by minisign itself");
    const ProgramResult by_minisign =
        run_program("minisign", {"-S", "-s", path_to_utf8(key->secret_file), "-m", path_to_utf8(temp / "note.txt")}, {},
                    key->password + "\n");
    ASSERT_EQ(by_minisign.exit_code, 0) << by_minisign.err;
    ASSERT_EQ(minisign_verify(*key, temp / "note.txt", temp / "note.txt.minisig").exit_code, 0);

    make_game_build(temp / "build");
    const ProgramResult published =
        run_signed_publish({"--game-version", "1.0.0", "--base-url", "https://kestrune.example",
                            path_to_utf8(temp / "build"), path_to_utf8(temp / "out")},
                           *key);
    ASSERT_EQ(published.exit_code, 0) << published.err;
    EXPECT_EQ(minisign_verify(*key, temp / "out/version.json", temp / "out/version.json.minisig").exit_code, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Costs, EncryptedReleaseKey,
    ::testing::Values(
        // Memory to spare: the operations bound N (2^10 here) and p is 1.
        ScryptLimits{"MemoryToSpare", 32768, 16u << 20},
        // Fewer operations than libsodium's floor count as the floor.
        ScryptLimits{"OperationsBelowTheFloor", 1000, 16u << 20},
        // Limits that are no powers of two: N = 2^11.
        ScryptLimits{"UnevenLimits", 100000, 5000000},
        // Memory bounds N: libsodium's interactive costs (N = 2^14, p = 1), and rsign's (N = 2^15).
        ScryptLimits{"LibsodiumInteractive", 524288, 16u << 20}, ScryptLimits{"Rsign", 1048576, 32u << 20},
        // Memory bounds N (2^10) and the operations left over go to p (512).
        ScryptLimits{"OperationsBeyondTheMemory", 16u << 20, 1u << 20}),
    [](const ::testing::TestParamInfo<ScryptLimits>& info) { return info.param.name; });

// The bytes of a key without a password that `minisign -G -W` made, changed by `change` and written
// back (or any other text, for the cases that replace the file).
struct KeyFileRefusal {
    const char* name;
    std::function<std::string(const std::string& key_bytes, const ReleaseKeyPair& key)> key_file;  // its text
    std::string reason;
};

void PrintTo(const KeyFileRefusal& refusal, std::ostream* out) { *out << refusal.name; }

class ReleaseKeyFileRefusal : public ::testing::TestWithParam<KeyFileRefusal> {};

TEST_P(ReleaseKeyFileRefusal, NamesTheFileAndTheReasonAndWritesNothing) {
    if (!have_tools({"minisign"})) return;
    const KeyFileRefusal& refusal = GetParam();
    TempDir temp;
    make_game_build(temp / "build");
    ReleaseKeyPair key = minisign_key_pair(temp / "keys");
    const std::string bytes = base64_decode(key_line(key.secret_file)).value();
    const ReleaseKeyPair original = key;
    key.secret_file = temp / "given.key";
    if (const std::string text = refusal.key_file(bytes, original); !text.empty()) write_file(key.secret_file, text);

    const ProgramResult result =
        run_signed_publish({"--game-version", "1.0.0", "--base-url", "https://kestrune.example",
                            path_to_utf8(temp / "build"), path_to_utf8(temp / "out")},
                           key, "any password");
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_NE(result.err.find("release key " + path_to_utf8(key.secret_file)), std::string::npos) << result.err;
    EXPECT_NE(result.err.find(refusal.reason), std::string::npos) << result.err;
    EXPECT_FALSE(fs::exists(temp / "out"));
    expect_no_secret(result.out + result.err, original, "the output");
}

// The key file's text with `bytes` as its key.
std::string key_text(const std::string& bytes) {
    return "untrusted comment: minisign encrypted secret key\n" + base64_encode(bytes) + "\n";
}

// `bytes` with `replacement` written at `at`.
std::string with(std::string bytes, std::size_t at, const std::string& replacement) {
    return bytes.replace(at, replacement.size(), replacement);
}

// `bytes` with the byte at `at` changed.
std::string flipped(std::string bytes, std::size_t at) {
    bytes[at] = static_cast<char>(bytes[at] ^ 1);
    return bytes;
}

std::string little_endian(std::uint64_t value) {
    std::string bytes;
    for (int i = 0; i < 8; ++i) bytes += static_cast<char>(value >> (8 * i));
    return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Files, ReleaseKeyFileRefusal,
    ::testing::Values(
        KeyFileRefusal{"Missing", [](const std::string&, const ReleaseKeyPair&) { return std::string(); },
                       "Cannot read the release key"},
        KeyFileRefusal{"ThePublicKey",
                       [](const std::string&, const ReleaseKeyPair& key) { return read_file(key.public_file); },
                       "it is a minisign public key; give the secret key"},
        KeyFileRefusal{"NotBase64",
                       [](const std::string&, const ReleaseKeyPair&) {
                           return std::string("untrusted comment: x\nnot a key at all\n");
                       },
                       "it is not a minisign secret key (its second line is not base64)"},
        KeyFileRefusal{"CutShort",
                       [](const std::string& bytes, const ReleaseKeyPair&) { return key_text(bytes.substr(0, 150)); },
                       "it is not a minisign secret key (150 bytes instead of 158)"},
        KeyFileRefusal{"AnotherSignatureAlgorithm",
                       [](const std::string& bytes, const ReleaseKeyPair&) { return key_text(with(bytes, 0, "Rs")); },
                       "it is not an Ed25519 minisign key"},
        KeyFileRefusal{"AnUnknownKeyDerivation",
                       [](const std::string& bytes, const ReleaseKeyPair&) { return key_text(with(bytes, 2, "Ar")); },
                       "its key derivation is unknown"},
        KeyFileRefusal{"AnUnknownChecksum",
                       [](const std::string& bytes, const ReleaseKeyPair&) { return key_text(with(bytes, 4, "B3")); },
                       "its checksum algorithm is unknown"},
        // minisign leaves zeros where a key in the clear has its checksum; any other value must match.
        KeyFileRefusal{
            "AChecksumThatDoesNotMatch",
            [](const std::string& bytes, const ReleaseKeyPair&) { return key_text(flipped(bytes, 54 + 8 + 64)); },
            "it is damaged (its checksum does not match its key)"},
        KeyFileRefusal{
            "APublicHalfOfAnotherKey",
            [](const std::string& bytes, const ReleaseKeyPair&) { return key_text(flipped(bytes, 54 + 8 + 32 + 5)); },
            "it is damaged (its public key is not the one of its secret key)"},
        // Encrypted with costs that would take 16 GiB: refused before scrypt runs.
        KeyFileRefusal{"ScryptCostsOutOfReach",
                       [](const std::string& bytes, const ReleaseKeyPair&) {
                           return key_text(
                               with(with(bytes, 2, "Sc"), 38, little_endian(1ull << 34) + little_endian(1ull << 34)));
                       },
                       "deriving its key from the password would take 16384 MiB, more than the 4096 MiB"}),
    [](const ::testing::TestParamInfo<KeyFileRefusal>& info) { return info.param.name; });

}  // namespace
}  // namespace kestrune::test
