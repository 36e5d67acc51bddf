// The install run of the 1,000 files of install-small-files from a server whose every response
// waits before its first byte (25 ms by default: one request costs about a round trip of a 50 ms
// link), against `curl --parallel --parallel-max 6` fetching the same addresses into a folder on
// the same disk. The sequential curl of install-small-files is timed in the same rounds, for scale.
//
//     bench_install_latency [ROUNDS [LATENCY_MS]]
#include <chrono>
#include <cstdlib>
#include <exception>
#include <iostream>

#include "small_files_release.h"

int main(int argc, char** argv) {
    if (argc > 3) {
        std::cerr << "usage: bench_install_latency [ROUNDS [LATENCY_MS]]\n";
        return 2;
    }
    try {
        const int rounds = argc >= 2 ? std::atoi(argv[1]) : 5;
        const std::chrono::milliseconds latency(argc == 3 ? std::atoi(argv[2]) : 25);
        std::cout << "each response waits " << latency.count() << " ms before its first byte\n";
        kestrune::bench::SmallFilesRelease release(latency);
        kestrune::test::TempDir scratch;
        kestrune::bench::compare_rounds("install-latency", 1.0, rounds,
                                        release.curl_side("curl --parallel", scratch / "parallel",
                                                          {"--parallel", "--parallel-max", "6", "--no-progress-meter"}),
                                        release.install_side(),
                                        {release.curl_side("sequential curl", scratch / "sequential")});
    } catch (const std::exception& error) {
        std::cerr << "install-latency: " << error.what() << "\n";
        return 1;
    }
}
