/*
 * Fetches a published release over HTTP and collects what is wrong with it as lines of text
 * instead of stopping at the first fault. check_site points the process-wide site settings at the
 * address given, fetches the manifest, checks its signature against the exact bytes received, then
 * turns the manifest into a list of addresses and probes them in parallel. Only a manifest that
 * cannot be fetched or parsed ends the check early. Remarks that are not faults go to the notices
 * stream.
 */
#include "site_check.h"

#include <charconv>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "foundation/site.h"
#include "foundation/text.h"
#include "parallel_for.h"
#include "platform/paths.h"
#include "transfer/http_probe.h"
#include "update/manifest.h"
#include "update/release_sizes.h"

namespace kestrune {

namespace fs = std::filesystem;

namespace {

// Enough connections to check a large release quickly, few enough for any site.
constexpr unsigned probing_threads = 8;

constexpr const char* revalidated = "no-cache";
// Only quoted in the fault's text as the value to set; check_address accepts any header that
// contains "immutable".
constexpr const char* release_cache = "public, max-age=31536000, immutable";

// Only the header is lowered, so the directive must be passed in lower case. It is a substring
// search: "Public, Immutable" says "immutable".
bool says(const std::string& cache_control, std::string_view directive) {
    return to_lower_ascii(cache_control).find(directive) != std::string::npos;
}

// The manifest and its signature change in place: a cache that keeps them without asking again
// serves players an old release, or a new manifest with an old signature.
void check_revalidated(const std::string& url, std::vector<std::string>& faults) {
    try {
        const std::string cache = probe_first_byte(url).header("cache-control");
        // no-store passes as well: a cache that keeps no copy cannot serve an old one.
        if (!says(cache, revalidated) && !says(cache, "no-store"))
            faults.push_back(url + ": Cache-Control is '" + cache + "', not '" + revalidated +
                             "': caches may keep an old copy and players miss the release");
    } catch (const HttpError&) {
        // The fetch itself reports it.
    }
}

// The total after "/" in "bytes 0-0/TOTAL"; -1 when the header says something else.
long long range_total(const std::string& content_range) {
    const std::string prefix = "bytes 0-0/";
    if (!starts_with_ignoring_case(content_range, prefix)) return -1;
    long long total = -1;
    const char* begin = content_range.data() + prefix.size();
    const char* end = content_range.data() + content_range.size();
    const auto [stop, error] = std::from_chars(begin, end, total);
    return error == std::errc() && stop == end ? total : -1;
}

// One address to probe, built by release_addresses. Without a size, its length is not compared
// with anything.
struct Address {
    std::string url;
    std::optional<std::uint64_t> size;  // as the manifest announces it
    bool needs_ranges = false;          // a chunk index is named for it
};

// The faults of one address, in the order a reader fixes them.
std::vector<std::string> check_address(const Address& address) {
    const std::string& url = address.url;
    // True only for a size that is present and 0; an absent size compares unequal and goes on to
    // the probe. An empty file is fetched whole instead, and its body must be empty.
    if (address.size == 0) {  // no first byte to ask for
        try {
            const HttpResponse response = http_get(url);
            if (!response.body.empty())
                return {url + ": " + std::to_string(response.body.size()) + " bytes, the manifest names 0"};
        } catch (const HttpError& error) {
            return {url + ": " + error.what()};
        }
        return {};
    }
    HttpProbe probe;
    try {
        probe = probe_first_byte(url);
    } catch (const HttpError& error) {
        return {url + ": " + error.what()};
    }
    std::vector<std::string> faults;
    // Stays -1 while the length is unknown, which switches off the size comparison below, so an
    // unusable answer is not also reported as a wrong size.
    long long length = -1;
    if (probe.status == 206) {
        length = range_total(probe.header("content-range"));
        if (length < 0)
            faults.push_back(url + ": answers a range with Content-Range '" + probe.header("content-range") +
                             "', not 'bytes 0-0/<length>'");
    } else if (probe.status == 200) {
        // The server ignored the range and sent the whole file, so the body's length is the
        // file's. That is a fault only where launchers need ranges for chunks.
        length = probe.body_length;
        if (address.needs_ranges)
            faults.push_back(url +
                             ": answers a range request with the whole file (status 200); launchers fetch the "
                             "changed chunks of this file by ranges and would download it whole");
    } else {
        faults.push_back(url + ": status " + std::to_string(probe.status) + " to a request for its first byte");
    }
    // The sign is tested before the cast: -1 as an unsigned number would be huge and would look
    // like a mismatch.
    if (address.size && length >= 0 && static_cast<std::uint64_t>(length) != *address.size)
        faults.push_back(url + ": " + std::to_string(length) + " bytes, the manifest names " +
                         std::to_string(*address.size) + "; players would fail its check");
    const std::string cache = probe.header("cache-control");
    if (!says(cache, "immutable"))
        faults.push_back(url + ": Cache-Control is '" + cache + "', not '" + release_cache +
                         "': its bytes never change under this address");
    return faults;
}

// Every address a launcher may fetch for this release.
std::vector<Address> release_addresses(const Json& manifest) {
    std::vector<Address> addresses;
    for (const Json& entry : manifest_files(manifest)) {
        const bool chunks = entry.contains("chunks") && entry["chunks"].is_object();
        addresses.push_back({required_string(entry, "url"), declared_size(entry), chunks});
        // The index is an address of its own beside its file. A manifest with two files, one of
        // them chunked, and one installer gives four addresses, the count that check_site reports.
        if (chunks) addresses.push_back({required_string(entry["chunks"], "url"), std::nullopt, false});
    }
    if (manifest.contains("launcher") && manifest["launcher"].is_object())
        for (const auto& [platform, installer] : manifest["launcher"].items())
            if (installer.is_object() && installer.contains("url"))
                addresses.push_back({required_string(installer, "url"), std::nullopt, false});
    return addresses;
}

// Each step relies on the one before, so the first fault among parsing, key id and verification
// ends the check. The manifest must be the body as received: a parsed and rewritten copy could
// differ in bytes and fail to verify.
void check_signature(const std::string& manifest_url, const std::string& manifest,
                     const std::optional<MinisignPublicKey>& key, std::vector<std::string>& faults,
                     std::ostream& notices) {
    const std::string url = manifest_url + ".minisig";
    std::optional<std::string> text;
    try {
        text = http_get(url).body;
    } catch (const HttpError& error) {
        // Without a key a failed fetch is no fault, and the notice below calls the release
        // unsigned.
        if (key) faults.push_back(url + ": " + error.what() + "; launchers built with the key refuse the release");
    }
    if (!key) {
        notices << (text ? "notice: the signature was not checked: give --public-key\n"
                         : "notice: the release is unsigned\n");
        return;
    }
    if (!text) return;
    check_revalidated(url, faults);
    const auto signature = parse_minisign_signature(*text);
    if (!signature) {
        faults.push_back(url + ": not a minisign signature");
        return;
    }
    // Compared before verifying, so that a signature by another key is reported with both key ids
    // and not as a mere mismatch.
    if (signature->key_id != key->id) {
        faults.push_back(url + ": signed by key " + minisign_key_id_text(signature->key_id) + ", not by key " +
                         minisign_key_id_text(key->id));
        return;
    }
    if (!minisign_verifies(*signature, *key, manifest)) {
        faults.push_back(url + ": does not verify the manifest served beside it");
        return;
    }
    const TrustedComment comment = read_trusted_comment(signature->trusted_comment);
    // A missing time is a fault, but a missing file name is not: only a name other than
    // version.json counts.
    if (!comment.timestamp || (comment.file && *comment.file != "version.json"))
        faults.push_back(url + ": its trusted comment names no time, or another file than version.json");
}

}  // namespace

MinisignPublicKey read_public_key_file(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::string line, key_line;
    // Blank lines and untrusted comment lines are skipped; of several remaining lines the last one
    // is taken as the key.
    while (in && std::getline(in, line))
        if (!trim(line).empty() && !line.starts_with("untrusted comment:")) key_line = trim(line);
    // Reading must have ended at the end of the file. A file that did not open never gets there,
    // so this covers it together with a read error.
    if (!in.eof() || key_line.empty())
        throw std::runtime_error("Cannot read a minisign public key from " + path_to_utf8(file));
    try {
        return parse_minisign_public_key(key_line);
    } catch (const std::invalid_argument& error) {
        throw std::runtime_error(path_to_utf8(file) + ": " + error.what());
    }
}

std::vector<std::string> check_site(const std::string& site_url, const std::optional<MinisignPublicKey>& key,
                                    const std::string& ca_file, std::ostream& notices) {
    Site checked = site();
    // Cuts the last character, which must be the "/" that the caller guarantees: "games/" becomes
    // "games".
    checked.base_url = site_url.substr(0, site_url.size() - 1);
    checked.ca_file = ca_file;
    // Must come before remote_version_url and the fetches, which work from these settings. They
    // stay in force after the return.
    set_site(checked);
    const std::string manifest_url = remote_version_url();

    std::vector<std::string> faults;
    HttpResponse response;
    Json manifest;
    try {
        response = http_get(manifest_url);
        manifest = parse_remote_version(response);
    } catch (const std::exception& error) {
        // Without a manifest there is no signature to verify and no address to probe, so this
        // fault is returned alone.
        return {manifest_url + ": " + error.what()};
    }
    check_revalidated(manifest_url, faults);
    check_signature(manifest_url, response.body, key, faults, notices);

    std::vector<Address> addresses;
    try {
        // If this throws, addresses stays empty: nothing is probed, but the faults found so far
        // are still returned with this one.
        addresses = release_addresses(manifest);
    } catch (const std::exception& error) {
        faults.push_back(manifest_url + ": " + error.what());
    }
    // One slot per address, sized beforehand, so each probe writes only its own element and needs
    // no lock. Joining them by index keeps the faults in the manifest's order, whichever probe
    // ends first.
    std::vector<std::vector<std::string>> found(addresses.size());
    parallel_for(addresses.size(), probing_threads, [&](std::size_t i) { found[i] = check_address(addresses[i]); });
    for (const auto& lines : found) faults.insert(faults.end(), lines.begin(), lines.end());
    notices << "checked " << manifest_url << " and " << addresses.size() << " address(es) it names\n";
    return faults;
}

}  // namespace kestrune
