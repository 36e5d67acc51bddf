// The status check of a file-by-file release whose files are all in place, against
// `openssl dgst -sha256` over the same files (one process given all of them). The manifest comes
// from a loopback HTTPS server; the files and their digests from bench/check.sh.
//
//     bench_check INSTALL_DIR DIGESTS [ROUNDS]
//
// INSTALL_DIR holds the release in its "game" folder; DIGESTS is the output of
// `openssl dgst -sha256 -r` run inside that folder ("<hex> *<name>" a line).
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "check_and_install_timing.h"
#include "foundation/settings.h"
#include "platform/paths.h"
#include "support/https_server.h"
#include "support/recording_reporter.h"
#include "support/temp_dir.h"
#include "update/status_check.h"

namespace {

struct Release {
    nlohmann::ordered_json manifest;
    std::vector<std::string> names;
};

// Every file of the digest list as a manifest entry; the first one is the game's executable.
Release release_from_digests(const std::string& digests_file, const std::string& files_url) {
    std::ifstream in(digests_file);
    if (!in) throw std::runtime_error("cannot read " + digests_file);
    Release release;
    auto files = nlohmann::ordered_json::array();
    std::string digest, name;
    while (in >> digest >> name) {
        if (!name.empty() && name.front() == '*') name.erase(0, 1);
        files.push_back({{"path", name}, {"url", files_url + name}, {"sha256", digest}});
        release.names.push_back(name);
    }
    if (release.names.empty()) throw std::runtime_error("no digests in " + digests_file);
    release.manifest = {{"version", "1.0"}, {"launch", release.names.front()}, {"files", files}};
    return release;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        std::cerr << "usage: bench_check INSTALL_DIR DIGESTS [ROUNDS]\n";
        return 2;
    }
    try {
        const std::filesystem::path install_dir = kestrune::path_from_utf8(argv[1]);
        const int rounds = argc == 4 ? std::atoi(argv[3]) : 5;

        kestrune::test::TempLocations where;
        kestrune::save_launcher_config({{"install_dir", kestrune::path_to_utf8(install_dir)}});

        kestrune::test::HttpsServer server;
        const Release release = release_from_digests(argv[2], server.url("/files/"));
        const std::string manifest_text = release.manifest.dump();
        server.routes().Get("/launcher/version.json", [&](const httplib::Request&, httplib::Response& res) {
            res.set_content(manifest_text, "application/json");
        });
        server.start();
        server.use_as_site();

        std::vector<std::string> openssl = {"openssl", "dgst", "-sha256"};
        for (const auto& name : release.names) openssl.push_back(kestrune::path_to_utf8(install_dir / "game" / name));

        std::unique_ptr<kestrune::test::RecordingReporter> panel;
        std::unique_ptr<kestrune::LauncherState> state;
        kestrune::bench::compare_rounds(
            "check", 0.7, rounds, {"openssl", nullptr, [&] { kestrune::bench::run_quietly(openssl); }, nullptr},
            {"check_status",
             [&] {
                 panel = std::make_unique<kestrune::test::RecordingReporter>();
                 state = std::make_unique<kestrune::LauncherState>("en");
             },
             [&] { kestrune::bench::on_worker_thread([&] { kestrune::check_status(*state, *panel); }); },
             [&] {
                 // Every digest matches: anything but the up-to-date outcome means the figure is void.
                 if (!panel->only("error:").empty() || state->needs_update() || !state->is_installed())
                     throw std::runtime_error("the check did not find the release up to date: " +
                                              panel->last("error:") + panel->last("status:"));
             }});
    } catch (const std::exception& error) {
        std::cerr << "check: " << error.what() << "\n";
        return 1;
    }
}
