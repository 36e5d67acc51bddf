// Ed25519 signatures and BLAKE2b-512 digests through OpenSSL's libcrypto: what release signatures
// (minisign's format) are made of.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace kestrune {

using Ed25519PublicKey = std::array<std::uint8_t, 32>;
using Ed25519Seed = std::array<std::uint8_t, 32>;  // the secret half of a key pair
constexpr std::size_t ed25519_signature_bytes = 64;

// The 64 bytes of BLAKE2b-512 of `data`.
std::string blake2b_512(std::string_view data);

// Whether `signature` (64 bytes) is `key`'s signature of `message`. Throws only when libcrypto
// cannot be used at all.
bool ed25519_verify(const Ed25519PublicKey& key, std::string_view message, std::string_view signature);

// The 64-byte signature of `message` by the key pair of `seed`, and that pair's public key.
std::string ed25519_sign(const Ed25519Seed& seed, std::string_view message);
Ed25519PublicKey ed25519_public_key(const Ed25519Seed& seed);

}  // namespace kestrune
