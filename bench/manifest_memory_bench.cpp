// The status check of a large file-by-file release whose files are all in place, as the launcher
// runs it on a worker thread, and how much resident memory it adds at its peak over the idle
// process. The release comes from a loopback HTTPS server of bench/manifest-memory.sh (its own
// process, so that serving the manifest costs this one nothing).
//
//     bench_manifest_memory WARM_SITE SITE CA_FILE INSTALL_DIR [RELEASE_KEY]
//
// WARM_SITE serves a release of one file and SITE the measured one, both for INSTALL_DIR's game
// folder. A first check against WARM_SITE sets up what every check needs once (libcurl, TLS, the
// connection): what the process holds then is the idle launcher. The peak counts the rest: the
// hashing threads (one per core, where the warm check had one) and the recorded panel calls, one
// for each entry.
// RELEASE_KEY, when given, is the studio's minisign public key line, and both releases are signed.
// Prints "KIB_PER_ENTRY SECONDS" on standard output, the details on standard error.
#include <chrono>
#include <cstdio>
#include <exception>
#include <iostream>
#include <stdexcept>
#include <string>

#include "check_and_install_timing.h"
#include "foundation/settings.h"
#include "foundation/site.h"
#include "resident_memory.h"
#include "support/recording_reporter.h"
#include "support/temp_dir.h"
#include "update/manifest.h"
#include "update/status_check.h"

namespace {

// One check against `site` that must find the release up to date; returns its wall time.
double check_up_to_date(const std::string& site, const std::string& ca_file, const std::string& key,
                        std::size_t& entries) {
    kestrune::set_site({site, ca_file, key});
    kestrune::test::RecordingReporter panel;
    kestrune::LauncherState state("en");
    const auto start = std::chrono::steady_clock::now();
    kestrune::bench::on_worker_thread([&] { kestrune::check_status(state, panel); });
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (!panel.only("error:").empty() || state.needs_update() || !state.is_installed())
        throw std::runtime_error("the check did not find " + site + " up to date: " + panel.last("error:") +
                                 panel.last("status:"));
    entries = kestrune::manifest_files(*state.remote_data()).size();
    return took.count();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5 || argc > 6) {
        std::cerr << "usage: bench_manifest_memory WARM_SITE SITE CA_FILE INSTALL_DIR [RELEASE_KEY]\n";
        return 2;
    }
    try {
        const std::string key = argc == 6 ? argv[5] : "";
        kestrune::test::TempLocations where;
        kestrune::save_launcher_config({{"install_dir", argv[4]}});

        std::size_t entries = 0;
        check_up_to_date(argv[1], argv[3], key, entries);
        const long idle = kestrune::bench::status_kib("VmRSS:");
        kestrune::bench::reset_peak();
        const double seconds = check_up_to_date(argv[2], argv[3], key, entries);
        const long peak = kestrune::bench::status_kib("VmHWM:");
        if (entries == 0) throw std::runtime_error("the measured release lists no files");

        const double per_entry = static_cast<double>(peak - idle) / static_cast<double>(entries);
        std::fprintf(stderr, "%s release of %zu entries: idle %.1f MiB, peak %.1f MiB, check %.2f s\n",
                     key.empty() ? "unsigned" : "signed", entries, idle / 1024.0, peak / 1024.0, seconds);
        std::printf("%.2f %.2f\n", per_entry, seconds);
    } catch (const std::exception& error) {
        std::cerr << "manifest-memory: " << error.what() << '\n';
        return 1;
    }
    return 0;
}
