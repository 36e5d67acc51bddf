// The web site the launcher talks to, the certificates it trusts for it, and the keys that sign
// its releases.
#pragma once

#include <string>

namespace kestrune {

struct Site {
    std::string base_url;  // HTTPS origin, no trailing slash
    std::string ca_file;   // CA bundle to trust instead of the system store; empty: system store
    // The studio's minisign public keys (base64 lines of .pub files), separated by commas. Empty:
    // releases are not asked to be signed.
    std::string release_keys = {};
};

// The build settings, unless a test has pointed the process at its own server.
Site site();
void set_site(const Site& value);

}  // namespace kestrune
