// SHA-256 of game files and their comparison with a release's digests.
#pragma once

#include <openssl/evp.h>

#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace kestrune {

// A SHA-256 digest fed piece by piece, so a file can be hashed while it streams to disk.
class Sha256 {
public:
    Sha256();  // throws std::runtime_error when libcrypto or SHA-256 is not available
    void update(const char* data, std::size_t size);
    std::string hex_digest();  // lower-case hexadecimal; call once, after the last update
    std::array<unsigned char, 32> raw_digest();  // the same digest as bytes; call once instead

private:
    std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> context_;
};

// Whether `actual` (lower-case hexadecimal) equals `expected` lower-cased, not trimmed.
bool digest_matches(std::string_view actual, std::string_view expected);

// Lower-case hexadecimal SHA-256 of the file's bytes, read in 1 MiB pieces. Throws
// std::runtime_error (readable message naming the file) when it cannot be read.
std::string calculate_sha256(const std::filesystem::path& file);

// False when nothing is at `file`; otherwise whether its digest equals `expected` lower-cased
// (not trimmed). Throws when the file exists but cannot be read.
bool file_is_valid(const std::filesystem::path& file, std::string_view expected);

}  // namespace kestrune
