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
        KESTRUNE_LIBRARY_FUNCTION(crypto, EVP_, sha1),
        KESTRUNE_LIBRARY_FUNCTION(crypto, EVP_, sha384),
        KESTRUNE_LIBRARY_FUNCTION(crypto, EVP_, sha512),
        KESTRUNE_LIBRARY_FUNCTION(crypto, , d2i_PKCS7),
        KESTRUNE_LIBRARY_FUNCTION(crypto, , PKCS7_free),
        KESTRUNE_LIBRARY_FUNCTION(crypto, , PKCS7_get_signer_info),
        KESTRUNE_LIBRARY_FUNCTION(crypto, , PKCS7_get0_signers),
        KESTRUNE_LIBRARY_FUNCTION(crypto, , PKCS7_verify),
        KESTRUNE_LIBRARY_FUNCTION(crypto, , OBJ_obj2nid),
        KESTRUNE_LIBRARY_FUNCTION(crypto, , OBJ_obj2txt),
        KESTRUNE_LIBRARY_FUNCTION(crypto, , ASN1_STRING_get0_data),
        KESTRUNE_LIBRARY_FUNCTION(crypto, , ASN1_STRING_length),
        KESTRUNE_LIBRARY_FUNCTION(crypto, , BIO_new_mem_buf),
        KESTRUNE_LIBRARY_FUNCTION(crypto, , BIO_free),
        KESTRUNE_LIBRARY_FUNCTION(crypto, , i2d_X509),
        KESTRUNE_LIBRARY_FUNCTION(crypto, , X509_ALGOR_get0),
        KESTRUNE_LIBRARY_FUNCTION(crypto, , OPENSSL_sk_num),
        KESTRUNE_LIBRARY_FUNCTION(crypto, , OPENSSL_sk_value),
        KESTRUNE_LIBRARY_FUNCTION(crypto, , OPENSSL_sk_free),
        KESTRUNE_LIBRARY_FUNCTION(crypto, , ERR_clear_error),
    };
}

}  // namespace

const CryptoLibrary& crypto_library() { return platform::loaded_once<load_crypto_library>(); }

}  // namespace kestrune
