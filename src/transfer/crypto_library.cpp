/*
 * Fills a table of libcrypto function pointers from the shared library and hands it out by
 * reference, so that the hashing and signature code call OpenSSL through it.
 */
#include "transfer/crypto_library.h"

#include "platform/shared_library.h"

namespace kestrune {

namespace {

CryptoLibrary load_crypto_library() {
    // The pointers outlive this local object, so the library has to stay loaded after it is
    // destroyed.
    const platform::SharedLibrary crypto(KESTRUNE_CRYPTO_LIBRARY_FILE);
    // Entries follow the order of CryptoLibrary's fields; a field without an entry would be a null
    // pointer.
    return {
        KESTRUNE_LIBRARY_FUNCTION(crypto, EVP_, MD_CTX_new),
        KESTRUNE_LIBRARY_FUNCTION(crypto, EVP_, MD_CTX_free),
        KESTRUNE_LIBRARY_FUNCTION(crypto, EVP_, sha256),
        KESTRUNE_LIBRARY_FUNCTION(crypto, EVP_, DigestInit_ex),
        KESTRUNE_LIBRARY_FUNCTION(crypto, EVP_, DigestUpdate),
        KESTRUNE_LIBRARY_FUNCTION(crypto, EVP_, DigestFinal_ex),
        KESTRUNE_LIBRARY_FUNCTION(crypto, EVP_, blake2b512),
        KESTRUNE_LIBRARY_FUNCTION(crypto, EVP_, PKEY_new_raw_public_key),
        KESTRUNE_LIBRARY_FUNCTION(crypto, EVP_, PKEY_new_raw_private_key),
        KESTRUNE_LIBRARY_FUNCTION(crypto, EVP_, PKEY_get_raw_public_key),
        KESTRUNE_LIBRARY_FUNCTION(crypto, EVP_, PKEY_free),
        KESTRUNE_LIBRARY_FUNCTION(crypto, EVP_, DigestVerifyInit),
        KESTRUNE_LIBRARY_FUNCTION(crypto, EVP_, DigestVerify),
        KESTRUNE_LIBRARY_FUNCTION(crypto, EVP_, DigestSignInit),
        KESTRUNE_LIBRARY_FUNCTION(crypto, EVP_, DigestSign),
        KESTRUNE_LIBRARY_FUNCTION(crypto, EVP_, PBE_scrypt),
    };
}

}  // namespace

const CryptoLibrary& crypto_library() { return platform::loaded_once<load_crypto_library>(); }

}  // namespace kestrune
