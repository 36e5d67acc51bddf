// The demo site's HTTPS server: the generated site folder as static files (release manifest,
// release files, news pictures) and the news interface, on loopback only, gzip where asked.
#pragma once

#include <httplib.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

namespace kestrune::demo {

struct SiteFiles {
    std::filesystem::path root;         // served as the site's top folder
    std::filesystem::path cards;        // card lists of the news interface
    std::filesystem::path certificate;  // PEM, for 127.0.0.1 and localhost
    std::filesystem::path key;          // PEM
};

// A server ready to bind; it writes one line per request to `log`. `site_origin` returns the
// origin ("https://127.0.0.1:PORT") once the port is known. Throws std::runtime_error.
std::unique_ptr<httplib::SSLServer> make_site_server(const SiteFiles& files, std::function<std::string()> site_origin,
                                                     std::ostream& log);

}  // namespace kestrune::demo
