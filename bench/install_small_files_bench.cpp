// The install run of a file-by-file release of 1,000 files of 16 KiB into an empty game folder,
// against one curl process fetching the same 1,000 addresses from the same loopback HTTPS server
// (all addresses on one command line, so curl keeps its connection).
//
//     bench_install_small_files [ROUNDS]
#include <cstdlib>
#include <exception>
#include <iostream>

#include "small_files_release.h"

int main(int argc, char** argv) {
    if (argc > 2) {
        std::cerr << "usage: bench_install_small_files [ROUNDS]\n";
        return 2;
    }
    try {
        const int rounds = argc == 2 ? std::atoi(argv[1]) : 5;
        kestrune::bench::SmallFilesRelease release;
        kestrune::test::TempDir scratch;
        kestrune::bench::compare_rounds("install-small-files", 1.0, rounds, release.curl_side("curl", scratch / "curl"),
                                        release.install_side());
    } catch (const std::exception& error) {
        std::cerr << "install-small-files: " << error.what() << "\n";
        return 1;
    }
}
