#include "update/release_signature.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

#include "foundation/site.h"
#include "trust/minisign.h"
#include "update/accepted_release_time.h"

namespace kestrune {

namespace {

enum class Verdict { accepted, unsigned_release, invalid, older };

struct Checked {
    Verdict verdict;
    std::int64_t time = 0;
};

// The keys of a comma-separated list. A key the launcher was built with that cannot be read is the
// studio's mistake, and must not pass for an unsigned release.
std::vector<MinisignPublicKey> parse_keys(std::string_view list) {
    std::vector<MinisignPublicKey> keys;
    while (!list.empty()) {
        const auto comma = list.find(',');
        const std::string_view line = list.substr(0, comma);
        try {
            keys.push_back(parse_minisign_public_key(line));
        } catch (const std::invalid_argument& error) {
            throw std::runtime_error(std::string("The launcher's release key is unusable: ") + error.what());
        }
        if (comma == std::string_view::npos) break;
        list.remove_prefix(comma + 1);
    }
    return keys;
}

// The trusted comment's release time; nullopt unless it holds exactly one readable time and exactly
// one `file:`, naming the manifest. Without the name, or with a field twice, the signature of
// another file by the same key (another game's, the news') could stand for this manifest.
std::optional<std::int64_t> release_time(std::string_view comment) {
    const TrustedComment read = read_trusted_comment(comment);
    if (read.timestamp_fields != 1 || read.file_fields != 1 || read.file != "version.json") return std::nullopt;
    return read.timestamp;
}

Checked check(const std::vector<MinisignPublicKey>& keys, const std::optional<std::string>& signature_text,
              std::string_view manifest) {
    const auto signature = signature_text ? parse_minisign_signature(*signature_text) : std::nullopt;
    if (!signature) return {Verdict::unsigned_release};
    const MinisignPublicKey* key = nullptr;
    for (const auto& known : keys)
        if (known.id == signature->key_id) key = &known;
    if (!key || !minisign_verifies(*signature, *key, manifest)) return {Verdict::invalid};
    const auto time = release_time(signature->trusted_comment);
    if (!time) return {Verdict::invalid};
    if (*time < accepted_release_time()) return {Verdict::older, *time};
    return {Verdict::accepted, *time};
}

// The signature file's text; nullopt when the site says there is none. Any other failure (the site
// out of reach, a server error, TLS) is no verdict on the release, and goes up as it is.
std::optional<std::string> fetch_signature(const HttpOptions& options) {
    try {
        return http_get(remote_version_url() + ".minisig", {}, options).body;
    } catch (const HttpStatusError& error) {
        if (error.status() == 404 || error.status() == 410) return std::nullopt;
        throw;
    }
}

std::int64_t seconds_since_epoch(std::chrono::system_clock::time_point time) {
    return std::chrono::duration_cast<std::chrono::seconds>(time.time_since_epoch()).count();
}

}  // namespace

Json get_verified_manifest(const LauncherState& state, const HttpOptions& options, const ReleaseClock& clock) {
    const std::string key_list = site().release_keys;
    if (key_list.empty()) return get_remote_version(options);
    const std::vector<MinisignPublicKey> keys = parse_keys(key_list);

    HttpOptions fetch = options;
    for (int attempt = 0;; ++attempt) {
        const HttpResponse manifest = http_get(remote_version_url(), {}, fetch);
        const Checked checked = check(keys, fetch_signature(fetch), manifest.body);
        switch (checked.verdict) {
            case Verdict::accepted: {
                // The bytes verified: the charset a server names is not covered by the signature.
                Json parsed = parse_manifest_text(manifest.body);
                accept_release_time(std::min(checked.time, seconds_since_epoch(clock()) + release_time_margin_seconds));
                return parsed;
            }
            case Verdict::invalid:
            case Verdict::unsigned_release:
                // The manifest of one publish and the signature of the next, or a cache's old copy
                // or its remembered 404.
                if (attempt == 0) {
                    fetch.no_cache = true;
                    continue;
                }
                throw ReleaseRefused(state.tr(checked.verdict == Verdict::invalid ? "release_signature_invalid"
                                                                                   : "release_unsigned"));
            case Verdict::older:
                throw ReleaseRefused(state.tr("release_older"));
        }
    }
}

}  // namespace kestrune
