// Downloads one address as the install run downloads a release file (ParallelDownloads: hashed
// while it streams, moved into place once its digest matches), trusting the given CA;
// bench/download.sh times it against `curl -s -o` from the same server.
#include <cstdio>
#include <exception>

#include "foundation/site.h"
#include "platform/paths.h"
#include "update/download.h"
#include "update/parallel_downloads.h"

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s URL CA_FILE DESTINATION SHA256\n", argv[0]);
        return 2;
    }
    try {
        kestrune::set_site({"", argv[2]});
        kestrune::ParallelDownloads downloads;
        downloads.add(0, {argv[1], kestrune::path_from_utf8(argv[3]), argv[4]});
        if (!downloads.wait(0)) {
            std::fprintf(stderr, "the download does not match its SHA-256 digest\n");
            return 1;
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}
