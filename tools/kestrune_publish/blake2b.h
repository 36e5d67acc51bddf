// BLAKE2b (RFC 7693) without a key and with a chosen digest length: minisign's secret keys carry a
// 32-byte BLAKE2b checksum, which is its own function and not the first half of BLAKE2b-512, and
// OpenSSL 3.0's libcrypto offers only the 64-byte one.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kestrune {

// The `digest_bytes`-byte BLAKE2b digest of `data` (1 to 64 bytes; throws std::invalid_argument
// otherwise).
std::string blake2b(std::string_view data, std::size_t digest_bytes);

}  // namespace kestrune
