// Hashes one file with calculate_sha256 and prints the digest; bench/sha256.sh times it against
// `openssl dgst -sha256` on the same file.
#include <cstdio>
#include <exception>

#include "transfer/hashing.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
        return 2;
    }
    try {
        std::printf("%s\n", kestrune::calculate_sha256(argv[1]).c_str());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}
