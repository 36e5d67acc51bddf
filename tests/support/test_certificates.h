// Certificates for the test HTTPS server, made with OpenSSL once per test program in a temporary
// folder: a test CA, and server certificates that clients must accept or refuse.
#pragma once

#include <filesystem>

namespace kestrune::test {

enum class ServerKind {
    trusted,      // certificate for 127.0.0.1 and localhost, signed by the test CA
    self_signed,  // same names, but signed by its own key: not by the CA
    wrong_host,   // signed by the CA, for "wrong-host.invalid" only
    expired,      // signed by the CA, valid names, expired yesterday
    plain_http,   // no TLS at all
};

struct CertificateFiles {
    std::filesystem::path certificate;  // PEM
    std::filesystem::path key;          // PEM, unencrypted
};

// The test CA's certificate in PEM; trust it to accept ServerKind::trusted.
std::filesystem::path test_ca_file();

// The server certificate and key for `kind` (not plain_http).
CertificateFiles test_certificate(ServerKind kind);

}  // namespace kestrune::test
