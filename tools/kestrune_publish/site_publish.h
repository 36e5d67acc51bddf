// Publishing straight into the folder a web server serves (--into), in an order that never lets a
// player read a manifest whose files are not all in place.
#pragma once

#include <optional>
#include <ostream>

#include "command_line.h"
#include "trust/minisign.h"

namespace kestrune {

// Takes the site's lock (site_lock.h) first and holds it for the whole run; only then are the served
// version checked (served_release_checks.h) and the release key read (release_key.h), so a second
// run into a locked site fails before it asks for a password. Writes the release into a hidden folder
// beside its final place, flushes it to the disk, moves it to launcher/releases/VERSION/, then
// renames a new launcher/version.json over the old one; with `options.keep` it then removes the
// oldest releases. A version already published with the same manifest is made current again, once
// those of its files that no longer match their digests are restored (each named on `uploads`).
// With `options.release_key`, the manifest is signed now and launcher/version.json.minisig is put in
// place with it (served_manifest.h); a signature dated later than now in the site or made by another
// key, or an unsigned run into a site that serves a signature, is refused before anything is written.
// Returns the public half of the key that signed, nullopt for an unsigned release. Throws
// std::runtime_error with a readable message; a refused run leaves the served manifest, its
// signature and every release as they were.
std::optional<MinisignPublicKey> publish_into_site(const PublishOptions& options, std::ostream& uploads);

}  // namespace kestrune
