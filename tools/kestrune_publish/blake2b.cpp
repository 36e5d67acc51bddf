#include "blake2b.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <stdexcept>

namespace kestrune {

namespace {

constexpr std::size_t block_bytes = 128;
constexpr std::size_t max_digest_bytes = 64;

// The initial state: SHA-512's, as RFC 7693 sets it.
constexpr std::array<std::uint64_t, 8> initial_state = {
    0x6a09e667f3bcc908, 0xbb67ae8584caa73b, 0x3c6ef372fe94f82b, 0xa54ff53a5f1d36f1,
    0x510e527fade682d1, 0x9b05688c2b3e6c1f, 0x1f83d9abfb41bd6b, 0x5be0cd19137e2179,
};

// The message word order of each round; rounds 10 and 11 repeat rounds 0 and 1.
constexpr std::uint8_t word_order[10][16] = {
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, {14, 10, 4, 8, 9, 15, 13, 6, 1, 12, 0, 2, 11, 7, 5, 3},
    {11, 8, 12, 0, 5, 2, 15, 13, 10, 14, 3, 6, 7, 1, 9, 4}, {7, 9, 3, 1, 13, 12, 11, 14, 2, 6, 5, 10, 4, 0, 15, 8},
    {9, 0, 5, 7, 2, 4, 10, 15, 14, 1, 11, 12, 6, 8, 3, 13}, {2, 12, 6, 10, 0, 11, 8, 3, 4, 13, 7, 5, 15, 14, 1, 9},
    {12, 5, 1, 15, 14, 13, 4, 10, 0, 7, 6, 3, 9, 2, 8, 11}, {13, 11, 7, 14, 12, 1, 3, 9, 5, 0, 15, 4, 8, 6, 2, 10},
    {6, 15, 14, 9, 11, 3, 0, 8, 12, 2, 13, 7, 1, 4, 10, 5}, {10, 2, 8, 4, 7, 6, 1, 5, 15, 11, 9, 14, 3, 12, 13, 0},
};

constexpr std::uint64_t rotate_right(std::uint64_t x, int n) { return (x >> n) | (x << (64 - n)); }

std::uint64_t load_little_endian(const unsigned char* bytes) {
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i) value = (value << 8) | bytes[i];
    return value;
}

void mix(std::array<std::uint64_t, 16>& v, int a, int b, int c, int d, std::uint64_t x, std::uint64_t y) {
    v[a] = v[a] + v[b] + x;
    v[d] = rotate_right(v[d] ^ v[a], 32);
    v[c] = v[c] + v[d];
    v[b] = rotate_right(v[b] ^ v[c], 24);
    v[a] = v[a] + v[b] + y;
    v[d] = rotate_right(v[d] ^ v[a], 16);
    v[c] = v[c] + v[d];
    v[b] = rotate_right(v[b] ^ v[c], 63);
}

// Folds one 128-byte block into `state`; `counted` is the number of message bytes up to the end of
// this block (no message here comes near 2^64 bytes, so the counter's high word stays 0).
void compress(std::array<std::uint64_t, 8>& state, const unsigned char* block, std::uint64_t counted, bool last) {
    std::array<std::uint64_t, 16> m{};
    for (std::size_t i = 0; i < 16; ++i) m[i] = load_little_endian(block + 8 * i);
    std::array<std::uint64_t, 16> v{};
    for (std::size_t i = 0; i < 8; ++i) {
        v[i] = state[i];
        v[i + 8] = initial_state[i];
    }
    v[12] ^= counted;
    if (last) v[14] = ~v[14];
    for (int round = 0; round < 12; ++round) {
        const std::uint8_t* s = word_order[round % 10];
        mix(v, 0, 4, 8, 12, m[s[0]], m[s[1]]);
        mix(v, 1, 5, 9, 13, m[s[2]], m[s[3]]);
        mix(v, 2, 6, 10, 14, m[s[4]], m[s[5]]);
        mix(v, 3, 7, 11, 15, m[s[6]], m[s[7]]);
        mix(v, 0, 5, 10, 15, m[s[8]], m[s[9]]);
        mix(v, 1, 6, 11, 12, m[s[10]], m[s[11]]);
        mix(v, 2, 7, 8, 13, m[s[12]], m[s[13]]);
        mix(v, 3, 4, 9, 14, m[s[14]], m[s[15]]);
    }
    for (std::size_t i = 0; i < 8; ++i) state[i] ^= v[i] ^ v[i + 8];
}

}  // namespace

std::string blake2b(std::string_view data, std::size_t digest_bytes) {
    if (digest_bytes == 0 || digest_bytes > max_digest_bytes)
        throw std::invalid_argument("BLAKE2b gives 1 to 64 bytes, not " + std::to_string(digest_bytes));
    std::array<std::uint64_t, 8> state = initial_state;
    state[0] ^= 0x01010000 ^ digest_bytes;  // fan-out 1, depth 1, no key, the digest's length

    const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
    std::size_t done = 0;
    // Every full block but the last is folded in as it comes; the last one, full or not (an
    // empty message has one empty block), is folded with the final flag.
    while (data.size() - done > block_bytes) {
        compress(state, bytes + done, done + block_bytes, false);
        done += block_bytes;
    }
    unsigned char last[block_bytes] = {};
    std::copy(bytes + done, bytes + data.size(), last);
    compress(state, last, data.size(), true);

    std::string digest(digest_bytes, '\0');
    for (std::size_t i = 0; i < digest_bytes; ++i) digest[i] = static_cast<char>(state[i / 8] >> (8 * (i % 8)));
    return digest;
}

}  // namespace kestrune
