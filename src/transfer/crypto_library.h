// The functions of OpenSSL's libcrypto that hashing and release signatures use, taken from the
// library at their first use rather than by the dynamic loader at start-up (see curl_library.h).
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
    // Release signatures: Ed25519 over BLAKE2b-512, and scrypt for the publisher's secret key.
    decltype(&::EVP_blake2b512) blake2b512;
    decltype(&::EVP_PKEY_new_raw_public_key) PKEY_new_raw_public_key;
    decltype(&::EVP_PKEY_new_raw_private_key) PKEY_new_raw_private_key;
    decltype(&::EVP_PKEY_get_raw_public_key) PKEY_get_raw_public_key;
    decltype(&::EVP_PKEY_free) PKEY_free;
    decltype(&::EVP_DigestVerifyInit) DigestVerifyInit;
    decltype(&::EVP_DigestVerify) DigestVerify;
    decltype(&::EVP_DigestSignInit) DigestSignInit;
    decltype(&::EVP_DigestSign) DigestSign;
    decltype(&::EVP_PBE_scrypt) PBE_scrypt;
};

// The table, loaded at the first call; throws as curl_library() does.
const CryptoLibrary& crypto_library();

}  // namespace kestrune
