/*
 * Hashes bytes through libcrypto and compares digests as hexadecimal text. A file on disk takes
 * the same path as a streamed body: each piece read is fed to one digest object, which is finished
 * once. Finishing ends that object's use, so every file needs a new one.
 */
#include "transfer/hashing.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <system_error>

#include "transfer/crypto_library.h"
#include "transfer/file_errors.h"

namespace kestrune {

namespace {

constexpr std::size_t piece_size = 1048576;  // a fixed amount of memory for files of any size

[[noreturn]] void throw_read_error(const std::filesystem::path& file) {
    throw_file_error("Cannot read", file, std::error_code(errno, std::generic_category()));
}

std::string to_hex(const unsigned char* bytes, unsigned int size) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(size * 2);
    for (unsigned int i = 0; i < size; ++i) {
        // High four bits first: 0xa7 becomes "a7", and 32 bytes give 64 characters.
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 0x0f];
    }
    return text;
}

}  // namespace

Sha256::Sha256() : context_(crypto_library().MD_CTX_new(), crypto_library().MD_CTX_free) {
    const CryptoLibrary& evp = crypto_library();
    if (!context_ || evp.DigestInit_ex(context_.get(), evp.sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 is not available");
}

void Sha256::update(const char* data, std::size_t size) { crypto_library().DigestUpdate(context_.get(), data, size); }

std::string Sha256::hex_digest() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    crypto_library().DigestFinal_ex(context_.get(), digest, &size);
    return to_hex(digest, size);
}

std::array<unsigned char, 32> Sha256::raw_digest() {
    std::array<unsigned char, 32> digest{};
    unsigned int size = 0;
    crypto_library().DigestFinal_ex(context_.get(), digest.data(), &size);
    return digest;
}

bool digest_matches(std::string_view actual, std::string_view expected) {
    std::string lowered(expected);
    // Taken as unsigned char because std::tolower is undefined for negative values.
    std::transform(lowered.begin(), lowered.end(), lowered.begin(), [](unsigned char c) { return std::tolower(c); });
    return actual == lowered;
}

std::string calculate_sha256(const std::filesystem::path& file) {
    // throw_read_error takes its reason from errno, cleared here so that an earlier failure's code
    // is not reported.
    errno = 0;
    std::ifstream in(file, std::ios::binary);
    if (!in) throw_read_error(file);
    Sha256 digest;
    // Left unfilled: clearing a megabyte for each of many small files costs more than hashing them,
    // and touches the whole piece where a small file needs a page of it.
    const auto piece = std::make_unique_for_overwrite<char[]>(piece_size);
    while (in) {
        in.read(piece.get(), static_cast<std::streamsize>(piece_size));
        if (in.bad()) throw_read_error(file);  // a folder opens but cannot be read: EISDIR
        // The last read falls short and fails the stream, yet its bytes count: for a file of
        // 1,500,000 bytes, the second read gives 451,424.
        digest.update(piece.get(), static_cast<std::size_t>(in.gcount()));
    }
    if (!in.eof()) throw_read_error(file);
    return digest.hex_digest();
}

bool file_is_valid(const std::filesystem::path& file, std::string_view expected) {
    std::error_code error;
    // False comes back both for a missing file and for a failed check; only the failed check
    // leaves `error` set.
    if (!std::filesystem::exists(file, error)) {
        if (error) throw_file_error("Cannot read", file, error);
        return false;
    }
    return digest_matches(calculate_sha256(file), expected);
}

}  // namespace kestrune
