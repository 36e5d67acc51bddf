/*
 * Turns minisign's public keys and signature files into structs and back, and makes and checks the
 * two signatures such a file holds. The first signature covers the file or its digest, and the
 * global one covers the first signature's bytes followed by the trusted comment, so signing has to
 * go in that order. Parsing checks only the form: a parsed signature proves nothing until
 * minisign_verifies has returned true for it.
 */
#include "trust/minisign.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>
#include <vector>

#include "foundation/base64.h"

namespace kestrune {

namespace {

constexpr std::string_view untrusted_prefix = "untrusted comment: ";
constexpr std::string_view trusted_prefix = "trusted comment: ";
// Two algorithm letters, the 8-byte key id and the 32-byte key: 42 bytes once decoded. The
// signature line below has the same start and a 64-byte signature, 74 in all.
constexpr std::size_t public_key_bytes = 2 + 8 + 32;
constexpr std::size_t signature_line_bytes = 2 + 8 + 64;

// Copies exactly N bytes without looking at the size of `bytes`, so callers check the decoded
// length first.
template <std::size_t N>
void copy_into(std::array<std::uint8_t, N>& out, std::string_view bytes) {
    std::copy_n(reinterpret_cast<const std::uint8_t*>(bytes.data()), N, out.begin());
}

// The view points into `bytes` and must not outlive that array.
template <std::size_t N>
std::string_view view_of(const std::array<std::uint8_t, N>& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), N};
}

// The file's lines, without their line ends ("\n" or "\r\n").
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        // Reached only when the last line has no line end. A final "\n" adds no empty line:
        // "a\nb\n" gives "a" and "b", while "a\n\n" gives "a" and "".
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

// What the first signature covers.
std::string signed_bytes(const MinisignSignature& signature, std::string_view file) {
    return signature.prehashed ? blake2b_512(file) : std::string(file);
}

}  // namespace

MinisignPublicKey parse_minisign_public_key(std::string_view base64_line) {
    // Narrows the view itself, so the error messages below quote the key without the surrounding
    // spaces and line ends.
    while (!base64_line.empty() && (base64_line.back() == '\n' || base64_line.back() == '\r' || base64_line.back() == ' '))
        base64_line.remove_suffix(1);
    while (!base64_line.empty() && base64_line.front() == ' ') base64_line.remove_prefix(1);
    const auto bytes = base64_decode(base64_line);
    if (!bytes || bytes->size() != public_key_bytes)
        throw std::invalid_argument("not a minisign public key: \"" + std::string(base64_line) + "\"");
    // A public key carries "Ed" whichever way files are signed with it; the "ED" form occurs only
    // in signatures.
    if (bytes->compare(0, 2, "Ed") != 0)
        throw std::invalid_argument("not an Ed25519 minisign public key: \"" + std::string(base64_line) + "\"");
    MinisignPublicKey key;
    copy_into(key.id, std::string_view(*bytes).substr(2, 8));
    copy_into(key.key, std::string_view(*bytes).substr(10, 32));
    return key;
}

std::string minisign_public_key_line(const MinisignPublicKey& key) {
    return base64_encode(std::string("Ed").append(view_of(key.id)).append(view_of(key.key)));
}

std::string minisign_key_id_text(const MinisignKeyId& id) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    // Goes from the last byte to the first, so an id of 01, six zero bytes and AB reads
    // "AB00000000000001".
    for (auto byte = id.rbegin(); byte != id.rend(); ++byte) {
        text += digits[*byte >> 4];
        text += digits[*byte & 15];
    }
    return text;
}

// Splits at tabs and passes over fields it does not know, such as "hashed". When a field is
// repeated the last one wins, and the counts let the caller notice the repetition.
TrustedComment read_trusted_comment(std::string_view comment) {
    TrustedComment read;
    while (true) {
        const auto tab = comment.find('\t');
        const std::string_view field = comment.substr(0, tab);
        if (field.substr(0, 5) == "file:") {
            read.file = std::string(field.substr(5));
            ++read.file_fields;
        }
        if (field.substr(0, 10) == "timestamp:") {
            ++read.timestamp_fields;
            const std::string_view digits = field.substr(10);
            std::int64_t value = 0;
            // from_chars stops at the first character that is no digit, so "12x" leaves `end`
            // short of the end, and a number too large for 64 bits sets `error`. It does accept a
            // minus sign, which is why negative values are refused separately.
            const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
            read.timestamp_unreadable =
                error != std::errc() || end != digits.data() + digits.size() || digits.empty() || value < 0;
            // Both the value and the flag are set afresh for each timestamp field, so a readable
            // one after an unreadable one clears the flag.
            read.timestamp = read.timestamp_unreadable ? std::nullopt : std::optional<std::int64_t>(value);
        }
        if (tab == std::string_view::npos) break;
        comment.remove_prefix(tab + 1);
    }
    return read;
}

std::optional<MinisignSignature> parse_minisign_signature(std::string_view text) {
    const auto lines = lines_of(text);
    // Four lines, and at most an empty one after them (the final line end).
    if (lines.size() < 4 || (lines.size() == 5 && !lines[4].empty()) || lines.size() > 5) return std::nullopt;
    // The text after the untrusted prefix is dropped here, as neither signature covers it.
    if (lines[0].substr(0, untrusted_prefix.size()) != untrusted_prefix ||
        lines[2].substr(0, trusted_prefix.size()) != trusted_prefix)
        return std::nullopt;
    const auto first = base64_decode(lines[1]);
    const auto global = base64_decode(lines[3]);
    // Exact sizes are required here, so the fixed offsets used below stay inside the decoded
    // bytes.
    if (!first || first->size() != signature_line_bytes || !global || global->size() != ed25519_signature_bytes)
        return std::nullopt;
    MinisignSignature signature;
    // Only the case of the second letter tells the two kinds apart, so the comparison must stay
    // case-sensitive.
    const std::string_view algorithm = std::string_view(*first).substr(0, 2);
    if (algorithm == "ED")
        signature.prehashed = true;
    else if (algorithm == "Ed")
        signature.prehashed = false;
    else
        return std::nullopt;
    copy_into(signature.key_id, std::string_view(*first).substr(2, 8));
    signature.signature = first->substr(10);
    // Kept exactly as it stands on the line, since the global signature is checked over these very
    // bytes.
    signature.trusted_comment = std::string(lines[2].substr(trusted_prefix.size()));
    signature.global_signature = *global;
    return signature;
}

// Both comments are written as given and must hold no line ends, because parse_minisign_signature
// finds each part by its line number.
std::string minisign_signature_text(const MinisignSignature& signature, std::string_view untrusted_comment) {
    const std::string first = std::string(signature.prehashed ? "ED" : "Ed")
                                  .append(view_of(signature.key_id))
                                  .append(signature.signature);
    std::string text(untrusted_prefix);
    text.append(untrusted_comment).append("\n").append(base64_encode(first)).append("\n");
    text.append(trusted_prefix).append(signature.trusted_comment).append("\n");
    text.append(base64_encode(signature.global_signature)).append("\n");
    return text;
}

// The second check ties the trusted comment to the first signature, so a comment taken from
// another signature by the same key fails. Rely on `trusted_comment` only after this returns true.
bool minisign_verifies(const MinisignSignature& signature, const MinisignPublicKey& key, std::string_view file) {
    return ed25519_verify(key.key, signed_bytes(signature, file), signature.signature) &&
           ed25519_verify(key.key, signature.signature + signature.trusted_comment, signature.global_signature);
}

MinisignSignature minisign_sign(const MinisignKeyId& key_id, const Ed25519Seed& seed, std::string_view file,
                                std::string trusted_comment) {
    MinisignSignature signature;
    // Set before signed_bytes is called, which reads it to choose between the digest and the file
    // itself.
    signature.prehashed = true;
    signature.key_id = key_id;
    signature.signature = ed25519_sign(seed, signed_bytes(signature, file));
    signature.trusted_comment = std::move(trusted_comment);
    // Needs both fields above already filled in, because it signs their concatenation.
    signature.global_signature = ed25519_sign(seed, signature.signature + signature.trusted_comment);
    return signature;
}

}  // namespace kestrune
