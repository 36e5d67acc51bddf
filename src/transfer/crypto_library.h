// The EVP digest functions of OpenSSL's libcrypto that hashing uses, taken from the library when the
// first file is hashed rather than by the dynamic loader at start-up (see curl_library.h for why).
#pragma once

#include <openssl/evp.h>

namespace kestrune {

struct CryptoLibrary {
    decltype(&::EVP_MD_CTX_new) MD_CTX_new;
    decltype(&::EVP_MD_CTX_free) MD_CTX_free;
    decltype(&::EVP_sha256) sha256;
    decltype(&::EVP_DigestInit_ex) DigestInit_ex;
    decltype(&::EVP_DigestUpdate) DigestUpdate;
    decltype(&::EVP_DigestFinal_ex) DigestFinal_ex;
};

// The table, loaded at the first call; throws as curl_library() does.
const CryptoLibrary& crypto_library();

}  // namespace kestrune
