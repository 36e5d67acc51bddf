// Releases signed with the studio's key. When the launcher knows keys (site().release_keys), the
// manifest is believed only once its minisign signature, fetched beside it, verifies with the key
// its id names, its trusted comment says it signs version.json, and its time is not older than the
// newest release time already accepted. Everything the manifest names inherits that trust through
// the digests the launcher checks (each file, the archive, each chunk index). The news are not
// signed: they are shown, never run.
#pragma once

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

// The manifest, verified first when keys are known (otherwise exactly get_remote_version).
// A signature that does not verify is fetched again once, with the manifest, past any cache, in
// case a publish fell between the two fetches. Throws what the manifest's fetch or parsing throws,
// and ReleaseRefused, in the player's language, for a signature that is missing or not good enough.
Json get_verified_manifest(const LauncherState& state, const HttpOptions& options);

}  // namespace kestrune
