// minisign's secret key files, as `minisign -G` writes them: the Ed25519 key pair and its key id,
// either in the clear (`-W`) or encrypted with a key that scrypt derives from a password, and a
// BLAKE2b checksum that tells a right password from a wrong one.
#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "secret_wipe.h"
#include "trust/ed25519.h"
#include "trust/minisign.h"

namespace kestrune {

// What the password protects in a secret key file: key id (8), Ed25519 seed (32) and
// public key (32), checksum (32).
using MinisignKeyMaterial = std::array<std::uint8_t, 104>;

struct MinisignSecretKeyFile {
    bool encrypted = false;  // "Sc": scrypt; two zero bytes: stored in the clear
    std::array<std::uint8_t, 32> salt{};
    std::uint64_t opslimit = 0;
    std::uint64_t memlimit = 0;
    MinisignKeyMaterial material{};  // still encrypted when `encrypted`
};

struct MinisignSecretKey {
    MinisignKeyId id{};
    Ed25519Seed seed{};
    ~MinisignSecretKey() { wipe(seed); }
};

// scrypt's cost parameters for libsodium's opslimit and memlimit, as libsodium's
// crypto_pwhash_scryptsalsa208sha256 picks them: N = 2^n_log2, r, p.
struct ScryptCost {
    unsigned n_log2 = 0;
    std::uint32_t r = 0;
    std::uint32_t p = 0;
};
ScryptCost scrypt_cost(std::uint64_t opslimit, std::uint64_t memlimit);

// The checksum's password test failed: the password is wrong (or the encrypted bytes are damaged,
// which no test can tell apart).
class WrongPassword : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads the text of a secret key file. Throws std::invalid_argument saying what the text is instead.
MinisignSecretKeyFile parse_minisign_secret_key(std::string_view text);

// The key pair of `file`, decrypted with `password` when it is encrypted (ignored otherwise).
// Throws WrongPassword, or std::invalid_argument for a damaged key (a checksum that fails without
// encryption, other than the zeros minisign writes there; a public half that is not the seed's) or
// scrypt costs out of reach.
MinisignSecretKey open_minisign_secret_key(const MinisignSecretKeyFile& file, std::string_view password);

}  // namespace kestrune
