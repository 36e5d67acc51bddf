/*
 * Reads the manifest and signature the site serves now, and throws when the next release would
 * lower the version or change the signing key unasked. The two checks are independent and write no
 * file: each returns quietly when nothing served can be compared, and each has a flag (rollback,
 * new_key) that turns its refusal into a pass.
 */
#include "served_release_checks.h"

#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>

#include "foundation/json_file.h"
#include "platform/paths.h"
#include "served_manifest.h"
#include "update/launcher_version.h"
#include "update/manifest.h"

namespace kestrune {

namespace fs = std::filesystem;

namespace {

// Empty for a site without a manifest, or with one that has no version, which lets a first release
// through check_version_order.
std::optional<std::string> served_version_text(const fs::path& site_root) {
    const auto served = read_json_object(served_manifest_file(site_root));
    if (!served || !served->contains("version")) return std::nullopt;
    return manifest_version_text(*served);
}

}  // namespace

void check_version_order(const fs::path& site_root, const std::string& version, bool rollback, std::ostream& notices) {
    const std::optional<std::string> served = served_version_text(site_root);
    // The same text passes before any parsing, so a version such as 1.0-beta can be published
    // again without a notice.
    if (!served || *served == version) return;
    if (!parse_launcher_version(version) || !parse_launcher_version(*served)) {
        notices << "notice: the order of " << version << " and the served " << *served
                << " cannot be told (only whole numbers and dots are compared); players get " << version
                << " offered as an update either way\n";
        return;
    }
    // The served version goes first: the question is whether it is the newer one. Served 1.10
    // against a new 1.9 compares 10 with 9 and goes on to the refusal; served 1.9 against 1.10
    // returns here.
    if (!launcher_version_newer(*served, version)) return;  // newer, or the same number written otherwise
    if (rollback) {
        notices << "notice: rolling back from " << *served << " to " << version << ": players of " << *served << " get "
                << version << " offered as an update\n";
        return;
    }
    throw std::runtime_error("Version " + version + " is lower than the served " + *served + ": every player of " +
                             *served + " would be offered \"" + version +
                             "\" as an update and take it. To go back on purpose, add --rollback; otherwise "
                             "publish a version above " +
                             *served);
}

void check_signing_key(const fs::path& site_root, const MinisignKeyId& id, bool new_key) {
    std::ifstream in(served_signature_file(site_root), std::ios::binary);
    if (!in) return;
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const auto served = parse_minisign_signature(text);
    // A text that does not parse is left to check_signature_order, which publish_into_site reaches
    // later in a signed run and which throws for it.
    if (!served || served->key_id == id || new_key) return;
    throw std::runtime_error("The site's release is signed by key " + minisign_key_id_text(served->key_id) +
                             ", the release key given is key " + minisign_key_id_text(id) +
                             ": launchers know only the keys they were built with and would refuse the release. "
                             "Sign with the site's key, or, once every launcher in the field knows the new key "
                             "(docs/security.md, rotating the release key), add --new-release-key");
}

}  // namespace kestrune
