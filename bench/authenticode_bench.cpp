// Checks one program's Authenticode signature with authenticode_signer and prints the size of its
// signer's certificate; bench/authenticode.sh times it against calculate_sha256 of the same file.
#include <cstdio>
#include <exception>

#include "trust/authenticode.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s PROGRAM\n", argv[0]);
        return 2;
    }
    try {
        const auto signer = kestrune::authenticode_signer(argv[1]);
        if (!signer) {
            std::fprintf(stderr, "%s carries no Authenticode signature\n", argv[1]);
            return 1;
        }
        std::printf("%zu\n", signer->size());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}
