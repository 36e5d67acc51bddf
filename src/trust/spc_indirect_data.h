// The content an Authenticode signature signs, SpcIndirectDataContent: what kind of object it
// covers and that object's digest. Read from its DER with every length checked.
#pragma once

#include <optional>
#include <string_view>

namespace kestrune {

struct SpcIndirectData {
    std::string_view object_type;       // DER contents of the object's OID
    std::string_view digest_algorithm;  // DER contents of the digest algorithm's OID
    std::string_view digest;
    std::string_view signed_bytes;  // the SEQUENCE's contents, without its tag and length: what the
                                    // signer's messageDigest attribute covers
};

// The fields of `der`, one whole DER SEQUENCE, pointing into it; std::nullopt when it is not one.
std::optional<SpcIndirectData> read_spc_indirect_data(std::string_view der);

// The DER contents of the OIDs that matter here.
namespace oid {
constexpr std::string_view spc_pe_image_data("\x2b\x06\x01\x04\x01\x82\x37\x02\x01\x0f", 10);  // 1.3.6.1.4.1.311.2.1.15
constexpr std::string_view sha1("\x2b\x0e\x03\x02\x1a", 5);                                    // 1.3.14.3.2.26
constexpr std::string_view sha256("\x60\x86\x48\x01\x65\x03\x04\x02\x01", 9);                  // 2.16.840.1.101.3.4.2.1
constexpr std::string_view sha384("\x60\x86\x48\x01\x65\x03\x04\x02\x02", 9);
constexpr std::string_view sha512("\x60\x86\x48\x01\x65\x03\x04\x02\x03", 9);
}  // namespace oid

}  // namespace kestrune
