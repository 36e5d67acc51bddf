// Publishing straight into the folder a web server serves (--into), in an order that never lets a
// player read a manifest whose files are not all in place.
#pragma once

#include <ostream>

#include "command_line.h"
#include "minisign_secret_key.h"

namespace kestrune {

// Holds the site's lock (site_lock.h) for the whole run. Writes the release into a hidden folder
// beside its final place, flushes it to the disk, moves it to launcher/releases/VERSION/, then
// renames a new launcher/version.json over the old one; with `options.keep` it then removes the
// oldest releases. A version already published with the same manifest is made current again, once
// those of its files that no longer match their digests are restored (each named on `uploads`).
// With `release_key`, the manifest is signed now and launcher/version.json.minisig is put in place
// with it (served_manifest.h); a signature dated later than now in the site, or an unsigned run into
// a site that serves a signature, is refused before anything is written.
// Throws std::runtime_error with a readable message; a refused run leaves the served manifest, its
// signature and every release as they were.
void publish_into_site(const PublishOptions& options, const MinisignSecretKey* release_key, std::ostream& uploads);

}  // namespace kestrune
