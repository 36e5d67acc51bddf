// Installs one archive as an archive release does once it is downloaded and verified: reads every
// member through (check_zip_extracts), then extracts it with safe_extract_zip, for bench/extract.sh
// to time against unzip.
//
//     bench_extract ARCHIVE DESTINATION
#include <exception>
#include <iostream>

#include "update/archive.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: bench_extract ARCHIVE DESTINATION\n";
        return 2;
    }
    try {
        kestrune::check_zip_extracts(argv[1], argv[2]);
        kestrune::safe_extract_zip(argv[1], argv[2]);
    } catch (const std::exception& error) {
        std::cerr << error.what() << '\n';
        return 1;
    }
    return 0;
}
