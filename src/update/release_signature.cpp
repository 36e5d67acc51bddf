#include "update/release_signature.h"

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

// The trusted comment's release time; nullopt when it has none, or names another file than the
// manifest.
std::optional<std::int64_t> release_time(std::string_view comment) {
    const TrustedComment read = read_trusted_comment(comment);
    if (read.file && *read.file != "version.json") return std::nullopt;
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

// The signature file's text; nullopt when it could not be fetched at all.
std::optional<std::string> fetch_signature(const HttpOptions& options) {
    try {
        return http_get(remote_version_url() + ".minisig", {}, options).body;
    } catch (const HttpError&) {
        return std::nullopt;
    }
}

}  // namespace

Json get_verified_manifest(const LauncherState& state, const HttpOptions& options) {
    const std::string key_list = site().release_keys;
    if (key_list.empty()) return get_remote_version(options);
    const std::vector<MinisignPublicKey> keys = parse_keys(key_list);

    HttpOptions fetch = options;
    for (int attempt = 0;; ++attempt) {
        const HttpResponse manifest = http_get(remote_version_url(), {}, fetch);
        const Checked checked = check(keys, fetch_signature(fetch), manifest.body);
        switch (checked.verdict) {
            case Verdict::accepted:
                accept_release_time(checked.time);
                return parse_remote_version(manifest);
            case Verdict::invalid:
                // The manifest of one publish and the signature of the next (or a cache's old copy).
                if (attempt == 0) {
                    fetch.no_cache = true;
                    continue;
                }
                throw ReleaseRefused(state.tr("release_signature_invalid"));
            case Verdict::unsigned_release:
                throw ReleaseRefused(state.tr("release_unsigned"));
            case Verdict::older:
                throw ReleaseRefused(state.tr("release_older"));
        }
    }
}

}  // namespace kestrune
