// The functions of OpenSSL's libcrypto that hashing, release signatures and the Authenticode signer
// check use, taken from the
// library at their first use rather than by the dynamic loader at start-up (see curl_library.h).
#pragma once

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>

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
    // Authenticode signatures: PKCS#7 SignedData over the program's image digest. The stack
    // functions stand for the sk_X509_* macros, which would call libcrypto directly.
    decltype(&::EVP_sha1) sha1;
    decltype(&::EVP_sha384) sha384;
    decltype(&::EVP_sha512) sha512;
    decltype(&::d2i_PKCS7) d2i_PKCS7;
    decltype(&::PKCS7_free) PKCS7_free;
    decltype(&::PKCS7_get_signer_info) PKCS7_get_signer_info;
    decltype(&::PKCS7_get0_signers) PKCS7_get0_signers;
    decltype(&::PKCS7_verify) PKCS7_verify;
    decltype(&::OBJ_obj2nid) OBJ_obj2nid;
    decltype(&::OBJ_obj2txt) OBJ_obj2txt;
    decltype(&::ASN1_STRING_get0_data) ASN1_STRING_get0_data;
    decltype(&::ASN1_STRING_length) ASN1_STRING_length;
    decltype(&::BIO_new_mem_buf) BIO_new_mem_buf;
    decltype(&::BIO_free) BIO_free;
    decltype(&::i2d_X509) i2d_X509;
    decltype(&::X509_ALGOR_get0) X509_ALGOR_get0;
    decltype(&::OPENSSL_sk_num) OPENSSL_sk_num;
    decltype(&::OPENSSL_sk_value) OPENSSL_sk_value;
    decltype(&::OPENSSL_sk_free) OPENSSL_sk_free;
    decltype(&::ERR_clear_error) ERR_clear_error;
};

// The table, loaded at the first call; throws as curl_library() does.
const CryptoLibrary& crypto_library();

}  // namespace kestrune
