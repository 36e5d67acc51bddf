// The publisher's own BLAKE2b, which checks minisign secret keys: digests of any length from 1 to 64
// bytes, against Python's hashlib.blake2b (digest_size=N), and the 64-byte one against libcrypto's.
#include "blake2b.h"

#include <gtest/gtest.h>

#include "signing_keys.h"
#include "trust/ed25519.h"

namespace kestrune::test {
namespace {

// Bytes that change from one to the next, so that a word loaded in the wrong order shows.
std::string counted_bytes(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + 7) % 256);
    return bytes;
}

TEST(Blake2b, MatchesKnownDigestsOfTwoLengths) {
    // Around one and two blocks of 128 bytes: the last block is folded in with the final flag,
    // full or not.
    const struct {
        std::string message;
        const char* digest_32;
        const char* digest_20;
    } cases[] = {
        {"", "0e5751c026e543b2e8ab2eb06099daa1d1e5df47778f7787faab45cdf12fe3a8", nullptr},
        {"abc", "bddd813c634239723171ef3fee98579b94964e3bb1cb3e427262c8c068d52319", nullptr},
        {counted_bytes(1), "873e4fe9e41e924911bba3ec53ff4782efc8c0f244fb75c879f8a4328d0142ca",
         "105ecc26ae21e421275312c6c5b50e8a006dbc3b"},
        {counted_bytes(127), "4a93be37d3af03b9b7210a679fd9ebecd7b4acbd94d63dce25b42da6883ae32f",
         "c4a42f3f21691dc264d13c40b576f1796ac1b225"},
        {counted_bytes(128), "c945e7bf8641fd725826599b1b32c14553d474798f7d07072c1dacca292464a4",
         "22a2cea7a348454243419903ea97e802d90ee592"},
        {counted_bytes(129), "67e9bafa1f1d736a9d5cee5a9aabd6634a323bab977dc8e40fec2bda7b7b7b61",
         "f850bdf97f07cc68a9640561bd63d459bfbe1e89"},
        {counted_bytes(256), "abebbd91f14ecf1d601a9e9be2c2be68c0e1d42ed52fb6c0cf8cad221bfda721",
         "06cc27ffc8c198f9b0e25ae7116d1792324280ed"},
        {counted_bytes(1000), "109d4c66307a14be694feb326a7b83e35c22e0efbfe4a8ebb6360c6eca00b09e",
         "2bb575ea1707a7950336a6a082747077f872e38b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message.size());
        EXPECT_EQ(hex_of(blake2b(c.message, 32)), c.digest_32);
        if (c.digest_20) {
            EXPECT_EQ(hex_of(blake2b(c.message, 20)), c.digest_20);
        }
    }
    // The length is among the parameters: BLAKE2b-256 is not the first half of BLAKE2b-512.
    EXPECT_NE(blake2b("abc", 64).substr(0, 32), blake2b("abc", 32));
}

TEST(Blake2b, The64ByteDigestIsLibcryptos) {
    for (const std::size_t size : {0u, 1u, 127u, 128u, 129u, 255u, 256u, 257u, 4096u, 100000u}) {
        const std::string message = counted_bytes(size);
        EXPECT_EQ(hex_of(blake2b(message, 64)), hex_of(blake2b_512(message))) << size << " bytes";
    }
}

TEST(Blake2b, RefusesLengthsItCannotGive) {
    EXPECT_THROW(blake2b("abc", 0), std::invalid_argument);
    EXPECT_THROW(blake2b("abc", 65), std::invalid_argument);
}

}  // namespace
}  // namespace kestrune::test
