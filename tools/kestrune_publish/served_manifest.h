// Putting a release's manifest, and its signature when the release is signed, in place where the
// site serves them: launcher/version.json and launcher/version.json.minisig.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace kestrune {

// Replaces the served signature by `signature`, then the served manifest by `manifest`, each by one
// rename of a flushed file. Two renames cannot be one, so a launcher reading in between gets the
// previous manifest with the new signature: it fails to verify, and the launcher asks for both
// again. When the manifest cannot be replaced, the previous signature is put back (or the new one
// removed), so the site never serves a signature without its manifest. Throws std::runtime_error.
void serve_manifest(const std::filesystem::path& site_root, const std::string& manifest,
                    const std::optional<std::string>& signature);

// Where the site serves the manifest and its signature.
std::filesystem::path served_manifest_file(const std::filesystem::path& site_root);
std::filesystem::path served_signature_file(const std::filesystem::path& site_root);

}  // namespace kestrune
