// Releases signed with the studio's key. When the launcher knows keys (site().release_keys), the
// manifest is believed only once its minisign signature, fetched beside it, verifies with the key
// its id names, its trusted comment holds exactly one `file:version.json` and one `timestamp:`, and
// that time is not older than the newest release time already accepted. Everything the manifest
// names inherits that trust through the digests the launcher checks (each file, the archive, each
// chunk index). The news are not signed: they are shown, never run.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <stdexcept>

#include "transfer/http_client.h"
#include "update/launcher_state.h"
#include "update/manifest.h"

namespace kestrune {

// A release the launcher refuses for its signature; what() is the text shown to the player.
class ReleaseRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// How far ahead of the launcher's clock an accepted release time is recorded at most: a signature
// dated further ahead (a studio clock running fast, a stolen key) holds back later releases for no
// longer than this, while a release older than the record is still refused.
inline constexpr std::int64_t release_time_margin_seconds = 24 * 60 * 60;

using ReleaseClock = std::function<std::chrono::system_clock::time_point()>;

// The manifest, verified first when keys are known (otherwise exactly get_remote_version), and
// then read from exactly the bytes verified, as UTF-8, whatever charset the Content-Type names.
// A signature that does not verify, or that the site says it lacks (404, 410), is fetched again
// once, with the manifest, past any cache, in case a publish fell between the two fetches. Any
// other failure to fetch the signature is thrown as the client threw it (SiteUnreachable when the
// site cannot be reached). Throws what the manifest's fetch or parsing throws, and ReleaseRefused,
// in the player's language, for a signature that is missing or not good enough. `clock` is the
// launcher's own, which caps the release time recorded.
Json get_verified_manifest(const LauncherState& state, const HttpOptions& options,
                           const ReleaseClock& clock = std::chrono::system_clock::now);

}  // namespace kestrune
