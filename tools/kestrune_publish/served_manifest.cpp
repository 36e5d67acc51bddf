/*
 * Puts a manifest, with its signature if there is one, into the launcher folder under a site root.
 * The signature is written first and the manifest last; if the manifest's write fails, the earlier
 * signature is put back to match the manifest still served.
 */
#include "served_manifest.h"

#include <fstream>
#include <iterator>

#include "platform/atomic_file.h"
#include "release_signature.h"

namespace kestrune {

namespace fs = std::filesystem;

namespace {

std::optional<std::string> bytes_if_present(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

fs::path served_manifest_file(const fs::path& site_root) { return site_root / "launcher" / "version.json"; }
fs::path served_signature_file(const fs::path& site_root) { return site_root / "launcher" / manifest_signature_name; }

void serve_manifest(const fs::path& site_root, const std::string& manifest,
                    const std::optional<std::string>& signature) {
    const fs::path manifest_file = served_manifest_file(site_root);
    if (!signature) {
        write_file_atomically(manifest_file, manifest);
        return;
    }
    const fs::path signature_file = served_signature_file(site_root);
    // Read before the write below replaces it; nullopt here makes the rollback remove the new
    // signature instead of restoring one.
    const std::optional<std::string> previous = bytes_if_present(signature_file);
    write_file_atomically(signature_file, *signature);
    try {
        write_file_atomically(manifest_file, manifest);
    } catch (...) {
        // Best effort: the error that matters is the manifest's, and the next run writes both again.
        try {
            if (previous)
                write_file_atomically(signature_file, *previous);
            else
                fs::remove(signature_file);
        } catch (...) {
        }
        // The inner handler has already been left, so this rethrows the manifest's error and not
        // one from the rollback.
        throw;
    }
}

}  // namespace kestrune
