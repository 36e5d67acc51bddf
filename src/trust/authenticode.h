// The signer of a Windows program's Authenticode signature, checked with libcrypto rather than
// WinVerifyTrust: a studio's test builds are signed by a certificate of its own making, so the chain
// is not checked, and the same check runs on Windows, under Wine and on Linux.
#pragma once

#include <filesystem>
#include <optional>
#include <vector>

namespace kestrune {

// The DER bytes of the certificate that signed the Authenticode signature of the Windows program
// file `program`, once the signature is checked to cover the file as it is (chain not checked).
// std::nullopt when the file carries no Authenticode signature (not a PE file, or none embedded).
// Throws std::runtime_error with a readable message when a signature is there but is broken.
std::optional<std::vector<unsigned char>> authenticode_signer(const std::filesystem::path& program);

}  // namespace kestrune
