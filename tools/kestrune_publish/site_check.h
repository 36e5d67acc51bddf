// Checking a site as a player's launcher meets it: the manifest and its signature fetched and
// verified by the launcher's own code, then every address the release names asked for its first
// byte, so that a broken release is found by the studio before any player.
#pragma once

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "trust/minisign.h"

namespace kestrune {

// The public key of a minisign .pub file (an untrusted comment line, then the key's line).
// Throws std::runtime_error naming the file.
MinisignPublicKey read_public_key_file(const std::filesystem::path& file);

// Checks the release that `site_url` (ending with "/") serves at launcher/version.json. With `key`,
// the signature beside it must be served, made by that key, verify, and sign version.json; without
// it, `notices` says that the signature went unchecked. Then every file, chunk index and launcher
// installer the manifest names must answer a request for its first byte with its length (the
// entry's size, when the manifest names it), with a range where a chunk index is named, and with
// the cache headers of the hosting guide: no-cache for the manifest and its signature, immutable
// below launcher/releases/. `ca_file`: certificates to trust instead of the system's, empty for
// those. Returns one line per fault, each naming its address.
std::vector<std::string> check_site(const std::string& site_url, const std::optional<MinisignPublicKey>& key,
                                    const std::string& ca_file, std::ostream& notices);

}  // namespace kestrune
