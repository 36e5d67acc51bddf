/*
 * Hashes, signs and verifies through OpenSSL's EVP calls, which it reaches by way of
 * crypto_library(). Each operation builds its own key or digest context, owned by a unique_ptr
 * that frees it on return or throw, so calls leave nothing behind for one another. When libcrypto
 * fails at its own work the functions throw std::runtime_error, whereas a signature that does not
 * match is an ordinary false.
 */
#include "trust/ed25519.h"

#include <memory>
#include <stdexcept>

#include "transfer/crypto_library.h"

namespace kestrune {

namespace {

struct KeyFree {
    void operator()(EVP_PKEY* key) const { crypto_library().PKEY_free(key); }
};
struct ContextFree {
    void operator()(EVP_MD_CTX* context) const { crypto_library().MD_CTX_free(context); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Context = std::unique_ptr<EVP_MD_CTX, ContextFree>;

// Throws rather than returning an empty pointer, so callers pass the context on without testing
// it.
Context new_context() {
    Context context(crypto_library().MD_CTX_new());
    if (!context) throw std::runtime_error("libcrypto could not make a digest context");
    return context;
}

const unsigned char* bytes_of(std::string_view text) { return reinterpret_cast<const unsigned char*>(text.data()); }

// An Ed25519 key pair follows wholly from its seed, so the key made here serves both for signing
// and for reading the public half.
Key private_key(const Ed25519Seed& seed) {
    Key key(crypto_library().PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, seed.data(), seed.size()));
    if (!key) throw std::runtime_error("libcrypto refused an Ed25519 secret key");
    return key;
}

}  // namespace

std::string blake2b_512(std::string_view data) {
    const CryptoLibrary& crypto = crypto_library();
    const Context context = new_context();
    // DigestFinal_ex is not told the buffer's size, so the buffer has room for the largest digest;
    // `length` then says how much was written.
    std::string digest(EVP_MAX_MD_SIZE, '\0');
    unsigned int length = 0;
    if (crypto.DigestInit_ex(context.get(), crypto.blake2b512(), nullptr) != 1 ||
        crypto.DigestUpdate(context.get(), data.data(), data.size()) != 1 ||
        crypto.DigestFinal_ex(context.get(), reinterpret_cast<unsigned char*>(digest.data()), &length) != 1)
        throw std::runtime_error("libcrypto could not compute a BLAKE2b-512 digest");
    digest.resize(length);
    return digest;
}

bool ed25519_verify(const Ed25519PublicKey& key, std::string_view message, std::string_view signature) {
    if (signature.size() != ed25519_signature_bytes) return false;
    const CryptoLibrary& crypto = crypto_library();
    const Key public_key(crypto.PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size()));
    if (!public_key) return false;  // not a point of the curve
    const Context context = new_context();
    // No digest is named because Ed25519 does its own hashing; for the same reason the message
    // goes in whole, in one call, with no update step.
    if (crypto.DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, public_key.get()) != 1)
        throw std::runtime_error("libcrypto could not start an Ed25519 verification");
    return crypto.DigestVerify(context.get(), bytes_of(signature), signature.size(), bytes_of(message),
                               message.size()) == 1;
}

std::string ed25519_sign(const Ed25519Seed& seed, std::string_view message) {
    const CryptoLibrary& crypto = crypto_library();
    const Key key = private_key(seed);
    const Context context = new_context();
    std::string signature(ed25519_signature_bytes, '\0');
    // Holds the buffer's capacity going in and the number of bytes written coming out, hence the
    // comparison after the call.
    std::size_t length = signature.size();
    if (crypto.DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
        crypto.DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                          bytes_of(message), message.size()) != 1 ||
        length != ed25519_signature_bytes)
        throw std::runtime_error("libcrypto could not make an Ed25519 signature");
    return signature;
}

Ed25519PublicKey ed25519_public_key(const Ed25519Seed& seed) {
    const Key key = private_key(seed);
    Ed25519PublicKey public_key{};
    std::size_t length = public_key.size();
    if (crypto_library().PKEY_get_raw_public_key(key.get(), public_key.data(), &length) != 1 ||
        length != public_key.size())
        throw std::runtime_error("libcrypto could not give an Ed25519 public key");
    return public_key;
}

}  // namespace kestrune
