#include "transfer/crypto_library.h"

#include "platform/shared_library.h"

namespace kestrune {

namespace {

CryptoLibrary load_crypto_library() {
    const platform::SharedLibrary crypto(KESTRUNE_CRYPTO_LIBRARY_FILE);
    return {
        KESTRUNE_LIBRARY_FUNCTION(crypto, EVP_, MD_CTX_new),
        KESTRUNE_LIBRARY_FUNCTION(crypto, EVP_, MD_CTX_free),
        KESTRUNE_LIBRARY_FUNCTION(crypto, EVP_, sha256),
        KESTRUNE_LIBRARY_FUNCTION(crypto, EVP_, DigestInit_ex),
        KESTRUNE_LIBRARY_FUNCTION(crypto, EVP_, DigestUpdate),
        KESTRUNE_LIBRARY_FUNCTION(crypto, EVP_, DigestFinal_ex),
    };
}

}  // namespace

const CryptoLibrary& crypto_library() { return platform::loaded_once<load_crypto_library>(); }

}  // namespace kestrune
