// Downloads one address as the install run downloads a release file (ParallelDownloads: hashed
// while it streams, moved into place once its digest matches), trusting the given CA, against
// `curl -s -o` fetching the same address, in alternating rounds; bench/download.sh starts the server.
//     bench_download URL CA_FILE DESTINATION SHA256 [ROUNDS]
//     bench_download --once URL CA_FILE DESTINATION SHA256     one download, no timing
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "check_and_install_timing.h"
#include "foundation/site.h"
#include "platform/paths.h"
#include "transfer/hashing.h"
#include "transfer/parallel_downloads.h"

namespace {

// One download as the install run makes it; the comparison runs it in a process of its own, as
// curl runs in its own, so that neither side inherits the other's heap or caches.
int download_once(const std::string& url, const std::string& ca_file, const char* destination,
                  const std::string& sha256) {
    kestrune::set_site({"", ca_file});
    kestrune::ParallelDownloads downloads;
    downloads.add(0, {url, kestrune::path_from_utf8(destination), sha256});
    if (downloads.wait(0)) return 0;
    std::fprintf(stderr, "the download does not match its SHA-256 digest\n");
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    const bool once = argc == 6 && std::string(argv[1]) == "--once";
    if (!once && argc != 5 && argc != 6) {
        std::fprintf(stderr, "usage: %s [--once] URL CA_FILE DESTINATION SHA256 [ROUNDS]\n", argv[0]);
        return 2;
    }
    try {
        if (once) return download_once(argv[2], argv[3], argv[4], argv[5]);
        const std::string url = argv[1], ca_file = argv[2], sha256 = argv[4];
        const std::filesystem::path destination = kestrune::path_from_utf8(argv[3]);
        const int rounds = argc == 6 ? std::atoi(argv[5]) : 7;

        // Each run starts with no output file and no dirty pages left by the run before.
        const auto prepare = [&] {
            std::filesystem::remove(destination);
            sync();
        };
        const auto verify = [&] {
            if (!kestrune::file_is_valid(destination, sha256))
                throw std::runtime_error("the downloaded file does not match its SHA-256 digest");
        };
        const kestrune::bench::Side curl{
            "curl", prepare,
            [&] {
                kestrune::bench::run_quietly({"curl", "-s", "--cacert", ca_file, "-o", argv[3], url});
            },
            verify};
        const kestrune::bench::Side ours{
            "download", prepare,
            [&] {
                kestrune::bench::run_quietly({argv[0], "--once", url, ca_file, argv[3], sha256});
            },
            verify};
        kestrune::bench::compare_rounds("download", kestrune::bench::Goal::speed_at_least(0.9), rounds, curl, ours);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "download: %s\n", error.what());
        return 1;
    }
}
