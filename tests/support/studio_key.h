// A studio's minisign key pair made from a fixed seed, signing manifests as the publisher does, for
// tests of signed releases.
#pragma once

#include <cstdint>
#include <string>

#include "trust/ed25519.h"
#include "trust/minisign.h"

namespace kestrune::test {

struct StudioKey {
    explicit StudioKey(std::uint8_t salt) {
        for (std::size_t i = 0; i < seed.size(); ++i) seed[i] = static_cast<std::uint8_t>(i * 13 + salt);
        key = {{salt, 1, 2, 3, 4, 5, 6, 7}, ed25519_public_key(seed)};
    }
    // The signature file of `file` with `comment` as its trusted comment.
    std::string sign(const std::string& file, const std::string& comment) const {
        return minisign_signature_text(minisign_sign(key.id, seed, file, comment), "signature of the release");
    }
    // The trusted comment the publisher writes for a release signed at `timestamp`.
    static std::string comment_at(std::int64_t timestamp) {
        return "timestamp:" + std::to_string(timestamp) + "\tfile:version.json\thashed";
    }
    Ed25519Seed seed{};
    MinisignPublicKey key;
};

}  // namespace kestrune::test
