// Signing a release's manifest with the studio's key, in minisign's format, so that a launcher built
// with the public key takes only manifests the studio signed, and never one signed before the one it
// has seen.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "minisign_secret_key.h"

namespace kestrune {

// Beside version.json, in an output folder and in a site's launcher/ folder.
constexpr const char* manifest_signature_name = "version.json.minisig";

// The text of version.json.minisig for `manifest`, the exact bytes of version.json: a prehashed
// signature whose trusted comment is minisign's own default, "timestamp:T\tfile:version.json\thashed".
std::string manifest_signature_text(const MinisignSecretKey& key, std::string_view manifest, std::int64_t timestamp);

// The time to sign with: seconds since 1970, UTC.
std::int64_t signing_time();

// Refuses, with a message naming both times, to replace the signature in `existing` by one dated
// `timestamp` when the existing one is dated later: launchers that saw it would take the new
// manifest for a rollback, and the clock of this machine is the likely fault. Nothing to compare
// when `existing` is absent or its trusted comment holds no timestamp. Throws std::runtime_error,
// also for a file that is no minisign signature.
void check_signature_order(const std::filesystem::path& existing, std::int64_t timestamp);

}  // namespace kestrune
