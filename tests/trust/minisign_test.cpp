// minisign's formats and both signatures, against files that Debian's `minisign` 0.11 made
// (`minisign -G -W`, then `-S` and `-S -l` with the trusted comments below), and against our own
// signing. The interoperability with the tool itself, both ways, is tested with the publisher.
#include "trust/minisign.h"

#include <gtest/gtest.h>

#include "foundation/base64.h"

namespace kestrune {
namespace {

// Parses fixed key and signature texts, verifies them against one short file, and then repeats
// this with a single thing changed, so that a refusal can be put down to that change. The
// constants belong together: altering a byte of the key, the file or a signature breaks the tests
// that expect acceptance. The later tests sign with a key of their own and check the base64 coding
// on which the formats rest.
const std::string key_line = "RWSNLDtcDcMOV3WIOC8iebbRvyPmDYipqCx9hcmJsuMsIyaw75SzBMPp";
// The signatures cover exactly these bytes, with no line end after them.
const std::string signed_file = R"({"version": "1.0", "files": []})";
const std::string prehashed_signature =
    "untrusted comment: signature from minisign secret key\n"
    "RUSNLDtcDcMOV2MKUi8rXmZxu1JV5Abu+Yc+iYZF2AyJOgbXMvkItirNuBjB4joptjxGwbozCBP0fblYwzrWuaX3lgBpXJxUogc=\n"
    "trusted comment: timestamp:1765000000\tfile:version.json\thashed\n"
    "x3uvqgjrZ8Lc3qJfDHlC2Puj47vPZyJUXG4HMyZ67IFj1Lbv3oxdC8bKktSRczbDy4s3HSWucaybxm5SvOvYBQ==\n";
const std::string legacy_signature =
    "untrusted comment: signature from minisign secret key\n"
    "RWSNLDtcDcMOV01MumnEHhoSH2P/citbTRxr+/H80ZT/pWS4fLsD4GIHCtlTm0gmX3g6fUomWcKeqwdZ+g3shQUJNdtV+yFLtw8=\n"
    "trusted comment: timestamp:1765000000\tfile:version.json\n"
    "tSIeHuJ6CDhgcKarXFU9jw1vWbooeQCSLjnYJCUXEpuEgAlYgW3zT6Y2DMtLTYSWjhANxcPAP5t/ACM9R+5sAw==\n";

// False means either that the text did not parse or that the signature does not match; the &&
// keeps an empty result from being dereferenced. A malformed key throws instead of giving false.
bool verifies(const std::string& signature_text, const std::string& file, const std::string& key = key_line) {
    const auto signature = parse_minisign_signature(signature_text);
    return signature && minisign_verifies(*signature, parse_minisign_public_key(key), file);
}

// Replaces the character at `at` with another one of the base64 alphabet.
std::string changed_at(std::string text, std::size_t at) {
    // The result differs from the original yet stays in the alphabet ('A' becomes 'B', anything
    // else 'A'), so the signature check is reached rather than a decoding error.
    text[at] = text[at] == 'A' ? 'B' : 'A';
    return text;
}

TEST(Minisign, AcceptsTheToolsSignaturesOfBothAlgorithms) {
    const auto key = parse_minisign_public_key(key_line + "\n");
    EXPECT_EQ(minisign_key_id_text(key.id), "570EC30D5C3B2C8D");  // as minisign's .pub file names it
    // The key was parsed with a line end, but its line is given back without one.
    EXPECT_EQ(minisign_public_key_line(key), key_line);
    for (const auto& [name, text] : {std::pair{"ED", prehashed_signature}, std::pair{"Ed", legacy_signature}}) {
        SCOPED_TRACE(name);
        const auto signature = parse_minisign_signature(text);
        ASSERT_TRUE(signature);
        EXPECT_EQ(signature->prehashed, std::string(name) == "ED");
        EXPECT_EQ(signature->key_id, key.id);
        EXPECT_TRUE(minisign_verifies(*signature, key, signed_file));
        EXPECT_TRUE(verifies(text.substr(0, text.size() - 1), signed_file)) << "without the last line end";
    }
}

TEST(Minisign, RefusesEveryChangeToTheFileTheSignaturesOrTheComment) {
    // Start of the second line, the file's signature. Its first 10 bytes are the algorithm and the
    // key id, about 14 characters, so the change at character 40 (byte 30) hits the signature
    // itself and leaves the id matching.
    const std::size_t first_line = prehashed_signature.find('\n') + 1;
    const std::size_t comment = prehashed_signature.find("trusted comment: ");
    const std::size_t global = prehashed_signature.find('\n', comment) + 1;
    std::string other_comment = prehashed_signature;
    // One digit changes and the file's own signature still fits; only the global signature, which
    // also covers the trusted comment, can reveal this.
    other_comment.replace(other_comment.find("1765000000"), 10, "1765000001");
    const struct {
        const char* name;
        std::string signature;
        std::string file;
    } cases[] = {
        {"a byte of the file", prehashed_signature, std::string(signed_file).replace(2, 1, "V")},
        {"a byte more in the file", prehashed_signature, signed_file + "\n"},
        {"the signature", changed_at(prehashed_signature, first_line + 40), signed_file},
        {"the trusted comment", other_comment, signed_file},
        {"the global signature", changed_at(prehashed_signature, global + 20), signed_file},
        {"a legacy signature said to be prehashed",
         std::string(legacy_signature).replace(legacy_signature.find("RWS"), 3, "RUS"), signed_file},
    };
    for (const auto& c : cases) EXPECT_FALSE(verifies(c.signature, c.file)) << c.name;
    // Another key that claims the same id.
    std::string other_key = *base64_decode(key_line);
    // Bytes 0 to 9 are the algorithm and the id, so index 20 is byte 10 of the public key. The id
    // still matches, and the refusal must come from the signature arithmetic.
    other_key[20] = static_cast<char>(other_key[20] ^ 1);
    EXPECT_FALSE(verifies(prehashed_signature, signed_file, base64_encode(other_key)));
}

TEST(Minisign, TextsThatAreNoSignatureOrKey) {
    for (const std::string& text :
         {std::string(), std::string("<html>404</html>"), prehashed_signature.substr(0, prehashed_signature.size() / 2),
          std::string(prehashed_signature).replace(0, 9, "trusted  "), prehashed_signature + "more\n",
          std::string(prehashed_signature).replace(prehashed_signature.find("RUS"), 3, "RXS")}) {
        EXPECT_FALSE(parse_minisign_signature(text)) << text;
    }
    // A full line is 56 characters for 42 bytes. The second text lacks its first four characters,
    // and the third stops after 22. Bad keys throw, whereas bad signatures give an empty result.
    for (const std::string& line : {std::string(), key_line.substr(4), std::string("RW") + key_line.substr(2, 20)})
        EXPECT_THROW(parse_minisign_public_key(line), std::invalid_argument) << line;
}

TEST(Minisign, OurSignaturesVerifyAndNameTheirKey) {
    Ed25519Seed seed{};
    // A fixed seed makes the run repeatable: 1, 8, 15 and so on up to 31 * 7 + 1 = 218, which
    // still fits a byte.
    for (std::size_t i = 0; i < seed.size(); ++i) seed[i] = static_cast<std::uint8_t>(i * 7 + 1);
    const MinisignPublicKey key{{1, 2, 3, 4, 5, 6, 7, 8}, ed25519_public_key(seed)};
    const auto signature = minisign_sign(key.id, seed, signed_file, "timestamp:1\tfile:version.json\thashed");
    const std::string text = minisign_signature_text(signature, "signature from kestrune-publish");
    EXPECT_TRUE(verifies(text, signed_file, minisign_public_key_line(key)));
    EXPECT_FALSE(verifies(text, signed_file));  // the tool's key
}

TEST(Base64, RoundTripsAndRefusesWhatIsNotCanonical) {
    // Lengths 0 to 6 go through each padding case twice: none, two signs and one.
    for (const std::string bytes : {"", "f", "fo", "foo", "foob", "fooba", "foobar"})
        EXPECT_EQ(base64_decode(base64_encode(bytes)), bytes);
    EXPECT_EQ(base64_encode("foobar"), "Zm9vYmFy");
    // "Zh==" has stray bits set after its only byte; the canonical text for "f" is "Zg==". The
    // others lack padding, misplace it or use a foreign character.
    for (const char* text : {"Zm9", "Zm9v!mFy", "Zg=a", "Zh==", "Zm9=v", "=Zm9"}) EXPECT_FALSE(base64_decode(text)) << text;
}

}  // namespace
}  // namespace kestrune
