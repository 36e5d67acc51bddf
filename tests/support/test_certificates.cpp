/*
 * Builds a small certificate authority and a set of server certificates in memory, then writes
 * them as PEM files into a temporary folder for servers and clients to load. A single store does
 * this in its constructor: the CA comes first, because the other certificates are signed with its
 * key or, for the self-signed one, with their own. The public functions only look up paths in that
 * store, so each call in a program sees the same files.
 */
#include "support/test_certificates.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

#include "support/temp_dir.h"

namespace kestrune::test {

namespace {

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Certificate = std::unique_ptr<X509, decltype(&X509_free)>;

// Turns an OpenSSL failure result into an exception that names the failed call.
void check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("test certificates: ") + what + " failed");
}

// P-256 keys: generating them takes microseconds, where RSA would slow every test program down.
Key new_key() {
    Key key(EVP_EC_gen("P-256"), EVP_PKEY_free);
    check(key != nullptr, "EVP_EC_gen");
    return key;
}

// Builds the extension from OpenSSL's textual configuration syntax. The context supplies the
// subject and issuer certificates, which the key identifier extensions read their data from.
void add_extension(X509* certificate, X509* issuer, int nid, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    check(extension != nullptr, "X509V3_EXT_conf_nid");
    // OpenSSL adds a copy of the extension, so the one built here still has to be freed.
    X509_add_ext(certificate, extension, -1);
    X509_EXTENSION_free(extension);
}

struct Validity {
    long not_before_seconds;  // relative to now
    long not_after_seconds;
};

// A certificate for `common_name` carrying `key`, signed by `issuer_key` (and named after `issuer`,
// or after itself when `issuer` is null: self-signed).
Certificate make_certificate(const char* common_name, EVP_PKEY* key, X509* issuer, EVP_PKEY* issuer_key,
                             bool is_ca, const char* alt_names, Validity validity, long serial) {
    Certificate certificate(X509_new(), X509_free);
    X509* cert = certificate.get();
    // Version numbers are stored from zero, so 2 means X.509 v3, the version that allows
    // extensions.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
    X509_gmtime_adj(X509_getm_notBefore(cert), validity.not_before_seconds);
    X509_gmtime_adj(X509_getm_notAfter(cert), validity.not_after_seconds);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Kestrune tests"), -1,
                               -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(common_name), -1, -1,
                               0);
    // A self-signed certificate acts as its own issuer, both for the name and for the extensions
    // below.
    X509* signer = issuer ? issuer : cert;
    X509_set_issuer_name(cert, X509_get_subject_name(signer));
    // The hash is taken over the public key, which must already be set. This extension also
    // precedes the authority key identifier, which copies the signer's subject key identifier;
    // when self-signed, the signer is this same certificate.
    add_extension(cert, signer, NID_subject_key_identifier, "hash");
    add_extension(cert, signer, NID_authority_key_identifier, "keyid:always");
    if (is_ca) {
        add_extension(cert, signer, NID_basic_constraints, "critical,CA:TRUE");
        add_extension(cert, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        add_extension(cert, signer, NID_basic_constraints, "critical,CA:FALSE");
        add_extension(cert, signer, NID_key_usage, "critical,digitalSignature,keyEncipherment");
        add_extension(cert, signer, NID_ext_key_usage, "serverAuth");
        add_extension(cert, signer, NID_subject_alt_name, alt_names);
    }
    // Signing comes last because the signature covers all the fields and extensions set above.
    // X509_sign returns the signature's size, or zero on failure.
    check(X509_sign(cert, issuer_key, EVP_sha256()) > 0, "X509_sign");
    return certificate;
}

// The callback receives the open output and must return 1, the success value of OpenSSL's PEM
// writers. The output is closed on return, also when a check throws.
template <typename Write>
void write_pem(const std::filesystem::path& file, Write write) {
    std::unique_ptr<BIO, decltype(&BIO_free)> out(BIO_new_file(file.string().c_str(), "w"), BIO_free);
    check(out != nullptr, "BIO_new_file");
    check(write(out.get()) == 1, "PEM write");
}

void write_certificate(const std::filesystem::path& file, X509* certificate) {
    write_pem(file, [&](BIO* out) { return PEM_write_bio_X509(out, certificate); });
}

void write_key(const std::filesystem::path& file, EVP_PKEY* key) {
    write_pem(file, [&](BIO* out) { return PEM_write_bio_PrivateKey(out, key, nullptr, nullptr, 0, nullptr, nullptr); });
}

// In seconds, as the validity offsets are: 86400.
constexpr long day = 24 * 60 * 60;
constexpr const char* local_names = "IP:127.0.0.1,DNS:localhost";

class CertificateStore {
public:
    // The CA is valid from one day ago, which tolerates small clock differences, until 30 days
    // ahead. It has serial 1 and signs itself, and it must exist before the calls to add that take
    // it as issuer.
    CertificateStore() : ca_key_(new_key()), ca_(nullptr, X509_free) {
        ca_ = make_certificate("Kestrune test CA", ca_key_.get(), nullptr, ca_key_.get(), true, nullptr,
                               {-day, 30 * day}, 1);
        write_certificate(ca_file(), ca_.get());
        add(ServerKind::trusted, "trusted", ca_.get(), local_names, {-day, 30 * day});
        add(ServerKind::self_signed, "self_signed", nullptr, local_names, {-day, 30 * day});
        // Signed by the CA and within its dates, so only the alternative name fails to match the
        // local server.
        add(ServerKind::wrong_host, "wrong_host", ca_.get(), "DNS:wrong-host.invalid", {-day, 30 * day});
        // Valid from three days ago until yesterday, with a matching name and issuer, so the dates
        // alone make it fail.
        add(ServerKind::expired, "expired", ca_.get(), local_names, {-3 * day, -day});
    }

    std::filesystem::path ca_file() const { return folder_ / "ca.pem"; }

    CertificateFiles get(ServerKind kind) const {
        const auto found = files_.find(kind);
        // Kinds without an entry, such as a server that doesn't use TLS, are a mistake in the
        // calling test.
        if (found == files_.end()) throw std::logic_error("no certificate for a plain HTTP server");
        return found->second;
    }

private:
    void add(ServerKind kind, const std::string& name, X509* issuer, const char* alt_names, Validity validity) {
        Key key = new_key();
        // A null issuer selects the new key itself, so the certificate is self-signed and doesn't
        // chain to the CA.
        EVP_PKEY* signing_key = issuer ? ca_key_.get() : key.get();
        Certificate certificate =
            make_certificate("127.0.0.1", key.get(), issuer, signing_key, false, alt_names, validity, ++serial_);
        CertificateFiles files{folder_ / (name + ".pem"), folder_ / (name + ".key")};
        write_certificate(files.certificate, certificate.get());
        write_key(files.key, key.get());
        files_.emplace(kind, files);
    }

    // Declared first, so the folder exists before anything is written to it and is removed after
    // the other members are destroyed.
    TempDir folder_;
    Key ca_key_;
    Certificate ca_;
    long serial_ = 1;
    std::map<ServerKind, CertificateFiles> files_;
};

// Made on first use and removed when the test program exits.
const CertificateStore& store() {
    // Initialisation of a local static is thread-safe, so concurrent first calls still build one
    // store.
    static const CertificateStore instance;
    return instance;
}

}  // namespace

std::filesystem::path test_ca_file() { return store().ca_file(); }

CertificateFiles test_certificate(ServerKind kind) { return store().get(kind); }

}  // namespace kestrune::test
