/*
 * Returns the DER certificate of a Windows program's Authenticode signer once the embedded
 * signature is shown to cover the file. Data runs from the signature slot to the certificate
 * table, to the PKCS#7 message in it, and to the signed content, which names a digest of the
 * image. Two checks form a chain: the recomputed image digest ties the file to that content, and
 * PKCS7_verify ties the content to the signer's key. A file without a signature gives nothing,
 * while one that is damaged or does not match throws. The libcrypto objects borrow from one
 * another, so the parsed message has to outlive what is read from it.
 */
#include "trust/authenticode.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/paths.h"
#include "transfer/crypto_library.h"
#include "transfer/file_errors.h"
#include "trust/pe_signature_slot.h"
#include "trust/spc_indirect_data.h"

namespace kestrune {

namespace {

constexpr std::uint16_t certificate_revision_2_0 = 0x0200;
constexpr std::uint16_t certificate_type_pkcs_signed_data = 0x0002;
constexpr std::uint64_t largest_table = 4 * 1024 * 1024;  // a signature with its chains takes tens of KiB
constexpr std::size_t piece_size = 1048576;
constexpr const char* spc_indirect_data_oid = "1.3.6.1.4.1.311.2.1.4";

// The deleters call through crypto_library(), as the rest of the file does for libcrypto;
// unique_ptr skips them for null, so a failed allocation needs no special case.
struct Pkcs7Free {
    void operator()(PKCS7* message) const { crypto_library().PKCS7_free(message); }
};
struct BioFree {
    void operator()(BIO* bio) const { crypto_library().BIO_free(bio); }
};
// Frees the stack alone, not its certificates: PKCS7_get0_signers lends those from the message,
// which frees them itself.
struct StackFree {
    void operator()(STACK_OF(X509) * stack) const {
        crypto_library().OPENSSL_sk_free(reinterpret_cast<OPENSSL_STACK*>(stack));
    }
};
struct DigestFree {
    void operator()(EVP_MD_CTX* context) const { crypto_library().MD_CTX_free(context); }
};
// libcrypto's queue of errors is per thread: what a failed check leaves there would be read by the
// next TLS handshake on this thread as its own.
struct ErrorQueueCleared {
    ~ErrorQueueCleared() { crypto_library().ERR_clear_error(); }
};

// Readable errors, each naming the file.
class Refusal {
public:
    // Not returning lets callers use a value right after testing it, without an else branch.
    explicit Refusal(const std::filesystem::path& program) : program_(path_to_utf8(program)) {}
    [[noreturn]] void operator()(const std::string& why) const {
        throw std::runtime_error("The Authenticode signature of " + program_ + " " + why);
    }

private:
    std::string program_;
};

// Does no bounds check: the caller makes sure that `at + size` lies within the table. `size` is at
// most 4, or the cast would drop high bytes.
std::uint32_t field(const std::string& table, std::size_t at, std::size_t size) {
    return static_cast<std::uint32_t>(little_endian(reinterpret_cast<const unsigned char*>(table.data()) + at, size));
}

void read_exactly(std::ifstream& file, std::uint64_t offset, char* into, std::size_t size,
                  const std::filesystem::path& program) {
    // The stream is shared by several readers; a fail bit left by an earlier read would make the
    // seek and this read fail too.
    file.clear();
    file.seekg(static_cast<std::streamoff>(offset));
    // A short read counts as a failure. It may leave errno at 0, which as an error code would mean
    // success, hence EIO instead.
    if (!file.read(into, static_cast<std::streamsize>(size)))
        throw_file_error("Cannot read", program, std::error_code(errno ? errno : EIO, std::generic_category()));
}

// The bytes of the first PKCS#7 SignedData certificate of the table, or nothing when it holds none.
std::optional<std::string> signed_data_certificate(std::ifstream& file, const PeSignatureSlot& slot,
                                                   const std::filesystem::path& program, const Refusal& refuse) {
    // Tested before the allocation below, since the size comes from the file.
    if (slot.table_size > largest_table)
        refuse("has a table of " + std::to_string(slot.table_size) + " bytes, more than a signature takes");
    std::string table(static_cast<std::size_t>(slot.table_size), '\0');
    read_exactly(file, slot.table_offset, table.data(), table.size(), program);
    // WIN_CERTIFICATE: dwLength (header included), wRevision, wCertificateType, then the bytes; each
    // entry starts on an 8-byte boundary.
    for (std::size_t at = 0; table.size() - at >= 8;) {
        const std::uint32_t length = field(table, at, 4);
        // A length under 8 would wrap `length - 8` below, and 0 would keep the loop in place; one
        // past the remaining bytes would reach beyond the table.
        if (length < 8 || length > table.size() - at) refuse("has a damaged or truncated certificate table");
        const auto revision = static_cast<std::uint16_t>(field(table, at + 4, 2));
        const auto type = static_cast<std::uint16_t>(field(table, at + 6, 2));
        if (type == certificate_type_pkcs_signed_data) {
            if (revision != certificate_revision_2_0)
                refuse("has a certificate entry of revision " + std::to_string(revision) + ", not 2.0");
            return table.substr(at + 8, length - 8);
        }
        // Rounds up to the next multiple of 8: an entry of 13 bytes moves `at` by (13 + 7) & ~7 =
        // 16.
        at += (std::size_t{length} + 7) & ~std::size_t{7};
        // The last entry may lack its padding: in a table of 13 bytes `at` becomes 16, and the
        // unsigned `table.size() - at` of the loop condition would wrap to a huge number.
        if (at > table.size()) break;
    }
    return std::nullopt;
}

// The algorithm is the one the signed content names; null means it is not among the four accepted,
// which the caller turns into a refusal.
const EVP_MD* image_digest_algorithm(std::string_view oid) {
    const CryptoLibrary& crypto = crypto_library();
    if (oid == oid::sha256) return crypto.sha256();
    if (oid == oid::sha1) return crypto.sha1();
    if (oid == oid::sha384) return crypto.sha384();
    if (oid == oid::sha512) return crypto.sha512();
    return nullptr;
}

// The Authenticode digest of the image: every byte of the file but the CheckSum, the security
// directory entry and the certificate table. Bytes after the last section (an installer's payload,
// the padding before the table) are part of it like any other.
std::string image_digest(std::ifstream& file, std::uint64_t file_size, const PeSignatureSlot& slot,
                         const EVP_MD* algorithm, const std::filesystem::path& program) {
    const CryptoLibrary& crypto = crypto_library();
    const std::unique_ptr<EVP_MD_CTX, DigestFree> context(crypto.MD_CTX_new());
    if (!context || crypto.DigestInit_ex(context.get(), algorithm, nullptr) != 1)
        throw std::runtime_error("libcrypto could not start the digest of " + path_to_utf8(program));
    // One buffer serves all ranges, so memory use does not grow with the program's size.
    std::string piece(piece_size, '\0');
    const auto hash_range = [&](std::uint64_t from, std::uint64_t to) {
        while (from < to) {
            const auto size = static_cast<std::size_t>(std::min<std::uint64_t>(to - from, piece.size()));
            read_exactly(file, from, piece.data(), size, program);
            crypto.DigestUpdate(context.get(), piece.data(), size);
            from += size;
        }
    };
    // The ranges ascend, and an empty one hashes nothing. With the checksum at 216, the directory
    // entry at 280 and a table of 200 bytes at 1000 in a file of 1200, this hashes 0-216, 220-280
    // and 288-1000; the last range is empty. The skipped fields change when a signature is added,
    // so they cannot be part of what it signs.
    hash_range(0, slot.checksum_offset);
    hash_range(slot.checksum_offset + 4, slot.directory_offset);
    hash_range(slot.directory_offset + 8, slot.table_offset);
    hash_range(slot.table_offset + slot.table_size, file_size);
    std::string digest(EVP_MAX_MD_SIZE, '\0');
    unsigned int length = 0;
    if (crypto.DigestFinal_ex(context.get(), reinterpret_cast<unsigned char*>(digest.data()), &length) != 1)
        throw std::runtime_error("libcrypto could not finish the digest of " + path_to_utf8(program));
    // Cut to the algorithm's real length, as the caller compares whole strings and leftover zeros
    // would make every comparison fail.
    digest.resize(length);
    return digest;
}

// The SpcIndirectDataContent's DER, as the SignedData carries it.
std::string_view indirect_data_der(const PKCS7& message, const Refusal& refuse) {
    const CryptoLibrary& crypto = crypto_library();
    // The type is tested first because `d` is a union: `d.sign` means something only for
    // SignedData. Later helpers that read `d.sign` rely on this check having passed.
    if (crypto.OBJ_obj2nid(message.type) != NID_pkcs7_signed || !message.d.sign || !message.d.sign->contents)
        refuse("is not a PKCS#7 SignedData");
    const PKCS7& content = *message.d.sign->contents;
    char type[80] = {};
    // The last argument, 1, asks for the dotted number rather than a name, to match the constant.
    // `type` starts zeroed, so the message stays readable when there is no type at all.
    if (!content.type || crypto.OBJ_obj2txt(type, sizeof type, content.type, 1) <= 0 ||
        std::string_view(type) != spc_indirect_data_oid)
        refuse("signs a content of type " + std::string(type) + ", not a program's (SpcIndirectDataContent)");
    const ASN1_TYPE* value = content.d.other;
    if (!value || value->type != V_ASN1_SEQUENCE || !value->value.sequence)
        refuse("carries no signed content (SpcIndirectDataContent)");
    // The view points into the message's own memory and is valid only as long as the message.
    return {reinterpret_cast<const char*>(crypto.ASN1_STRING_get0_data(value->value.sequence)),
            static_cast<std::size_t>(crypto.ASN1_STRING_length(value->value.sequence))};
}

// Whether libcrypto knows every digest algorithm the SignedData lists. PKCS7_verify of OpenSSL 3.0
// loses a buffer when it meets one it does not know, which a hostile file could repeat at will.
bool lists_known_digests(const PKCS7& message) {
    const CryptoLibrary& crypto = crypto_library();
    const auto* algorithms = reinterpret_cast<const OPENSSL_STACK*>(message.d.sign->md_algs);
    // A missing list counts as unknown, so the caller refuses it.
    if (!algorithms) return false;
    for (int i = 0; i < crypto.OPENSSL_sk_num(algorithms); ++i) {
        const ASN1_OBJECT* algorithm = nullptr;
        crypto.X509_ALGOR_get0(&algorithm, nullptr, nullptr,
                               static_cast<const X509_ALGOR*>(crypto.OPENSSL_sk_value(algorithms, i)));
        const int nid = algorithm ? crypto.OBJ_obj2nid(algorithm) : NID_undef;
        // These are the same four digests that image_digest_algorithm accepts; an algorithm
        // without an object falls out here as NID_undef.
        if (nid != NID_sha1 && nid != NID_sha256 && nid != NID_sha384 && nid != NID_sha512) return false;
    }
    return true;
}

std::vector<unsigned char> signer_certificate(PKCS7& message, const Refusal& refuse) {
    const CryptoLibrary& crypto = crypto_library();
    // No extra certificates are passed, so the signer is looked up only among those the message
    // carries.
    const std::unique_ptr<STACK_OF(X509), StackFree> signers(crypto.PKCS7_get0_signers(&message, nullptr, 0));
    if (!signers || crypto.OPENSSL_sk_num(reinterpret_cast<const OPENSSL_STACK*>(signers.get())) != 1)
        refuse("does not carry its signer's certificate");
    const auto* certificate =
        static_cast<const X509*>(crypto.OPENSSL_sk_value(reinterpret_cast<const OPENSSL_STACK*>(signers.get()), 0));
    // Encoding takes two calls: a null output only measures, the second writes. i2d_X509 moves the
    // pointer it is given, which is why `out` is a separate copy of `der.data()`.
    const int length = crypto.i2d_X509(certificate, nullptr);
    if (length <= 0) refuse("has a signer certificate that cannot be encoded");
    std::vector<unsigned char> der(static_cast<std::size_t>(length));
    unsigned char* out = der.data();
    if (crypto.i2d_X509(certificate, &out) != length) refuse("has a signer certificate that cannot be encoded");
    return der;
}

}  // namespace

// Empty means unsigned: no signature slot, or a table without a SignedData entry. Whether the
// returned signer is an acceptable one is for the caller to decide.
std::optional<std::vector<unsigned char>> authenticode_signer(const std::filesystem::path& program) {
    std::ifstream file(program, std::ios::binary);
    if (!file) throw_file_error("Cannot open", program, std::error_code(errno, std::generic_category()));
    std::error_code size_error;
    const std::uint64_t file_size = std::filesystem::file_size(program, size_error);
    if (size_error) throw_file_error("Cannot read the size of", program, size_error);
    const auto slot = pe_signature_slot(file, file_size, program);
    if (!slot) return std::nullopt;
    const Refusal refuse(program);
    const auto certificate = signed_data_certificate(file, *slot, program, refuse);
    if (!certificate) return std::nullopt;

    const CryptoLibrary& crypto = crypto_library();
    // Declared before the message and the BIO, so it is destroyed after them and clears the queue
    // last, also when a refusal throws.
    const ErrorQueueCleared clear_errors_at_end;
    // d2i_PKCS7 advances this pointer past what it parsed, so it gets a copy and not the string's
    // own.
    const auto* next = reinterpret_cast<const unsigned char*>(certificate->data());
    const std::unique_ptr<PKCS7, Pkcs7Free> message(
        crypto.d2i_PKCS7(nullptr, &next, static_cast<long>(certificate->size())));
    if (!message) refuse("cannot be read: its PKCS#7 data is damaged");
    const auto indirect = read_spc_indirect_data(indirect_data_der(*message, refuse));
    if (!indirect) refuse("has a damaged signed content (SpcIndirectDataContent)");
    if (indirect->object_type != oid::spc_pe_image_data) refuse("does not sign a program image");
    const EVP_MD* algorithm = image_digest_algorithm(indirect->digest_algorithm);
    if (!algorithm) refuse("uses a digest algorithm other than SHA-1, SHA-256, SHA-384 or SHA-512");
    // This shows only that the file matches the content's claim; until PKCS7_verify succeeds
    // below, anyone could have written that claim.
    if (image_digest(file, file_size, *slot, algorithm, program) != indirect->digest)
        refuse("does not match the file: the file was changed after it was signed");

    // With a single signer, the certificate returned at the end is surely the one whose signature
    // was verified.
    const auto* signer_infos = crypto.PKCS7_get_signer_info(message.get());
    if (!signer_infos || crypto.OPENSSL_sk_num(reinterpret_cast<const OPENSSL_STACK*>(signer_infos)) != 1)
        refuse("does not have exactly one signer");
    // Has to come before PKCS7_verify, which would otherwise meet the unknown algorithm itself.
    if (!lists_known_digests(*message))
        refuse("names a digest algorithm other than SHA-1, SHA-256, SHA-384 or SHA-512");
    // The signer's messageDigest covers the content's value only, without its tag and length.
    const std::unique_ptr<BIO, BioFree> signed_bytes(
        crypto.BIO_new_mem_buf(indirect->signed_bytes.data(), static_cast<int>(indirect->signed_bytes.size())));
    if (!signed_bytes)
        throw std::runtime_error("libcrypto could not hold the signed content of " + path_to_utf8(program));
    // PKCS7_NOVERIFY: the signer's certificate is not checked up to a root, only used.
    if (crypto.PKCS7_verify(message.get(), nullptr, nullptr, signed_bytes.get(), nullptr,
                            PKCS7_NOVERIFY | PKCS7_BINARY) != 1)
        refuse("does not verify: the signature was changed or does not belong to its certificate");
    // Reached only after every check has passed; the DER is a copy, so it outlives the message
    // freed on return.
    return signer_certificate(*message, refuse);
}

}  // namespace kestrune
