// The web site the launcher talks to and the certificates it trusts for it.
#pragma once

#include <string>

namespace kestrune {

struct Site {
    std::string base_url;  // HTTPS origin, no trailing slash
    std::string ca_file;   // CA bundle to trust instead of the system store; empty: system store
};

// The build settings, unless a test has pointed the process at its own server.
Site site();
void set_site(const Site& value);

}  // namespace kestrune
