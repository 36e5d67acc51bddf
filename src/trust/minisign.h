// minisign's public keys and signature files, as `minisign` and kestrune-publish write them:
// Ed25519 signatures of a file (algorithm "ED": of its BLAKE2b-512 digest; legacy "Ed": of the file
// itself), each with a trusted comment covered by a second, global signature.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "trust/ed25519.h"

namespace kestrune {

using MinisignKeyId = std::array<std::uint8_t, 8>;

struct MinisignPublicKey {
    MinisignKeyId id{};
    Ed25519PublicKey key{};
};

// The base64 line of a `.pub` file. Throws std::invalid_argument saying what is wrong.
MinisignPublicKey parse_minisign_public_key(std::string_view base64_line);
// The base64 line of `key`, as the second line of its `.pub` file.
std::string minisign_public_key_line(const MinisignPublicKey& key);
// The key id as minisign prints it: 16 upper-case hexadecimal digits, last byte first.
std::string minisign_key_id_text(const MinisignKeyId& id);

struct MinisignSignature {
    bool prehashed = true;  // "ED"; false for the legacy "Ed"
    MinisignKeyId key_id{};
    std::string signature;         // 64 bytes
    std::string trusted_comment;   // the text after "trusted comment: "
    std::string global_signature;  // 64 bytes, over `signature` followed by `trusted_comment`
};

// The fields of a trusted comment as minisign writes them, separated by tabs
// ("timestamp:1765000000\tfile:version.json\thashed").
struct TrustedComment {
    std::optional<std::int64_t> timestamp;  // absent, or unreadable when `timestamp_unreadable`
    bool timestamp_unreadable = false;      // a timestamp field that is not a number of seconds
    std::optional<std::string> file;        // the `file:` field's name, when there is one
    // How many of each field the comment holds; `timestamp` and `file` are the last ones'.
    int timestamp_fields = 0;
    int file_fields = 0;
};
TrustedComment read_trusted_comment(std::string_view comment);

// nullopt when `text` is not a minisign signature file.
std::optional<MinisignSignature> parse_minisign_signature(std::string_view text);
// The file's text, with `untrusted_comment` on its first line.
std::string minisign_signature_text(const MinisignSignature& signature, std::string_view untrusted_comment);

// Whether both signatures of `signature` verify with `key` for the bytes `file`. The key ids are
// the caller's business: it picks the key by them.
bool minisign_verifies(const MinisignSignature& signature, const MinisignPublicKey& key, std::string_view file);

// A prehashed ("ED") signature of `file` by the key pair of `seed`, whose id is `key_id`.
MinisignSignature minisign_sign(const MinisignKeyId& key_id, const Ed25519Seed& seed, std::string_view file,
                                std::string trusted_comment);

}  // namespace kestrune
