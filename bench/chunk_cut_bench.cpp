// Cutting a large file into content-defined chunks with their digests (cut_file, as the publisher
// does beside the whole digest) against calculate_sha256 of the same file, in alternating rounds;
// bench/chunk-cut.sh makes the file and holds it in the page cache.
//
//     bench_chunk_cut FILE [ROUNDS]
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <numeric>
#include <stdexcept>

#include "check_and_install_timing.h"
#include "transfer/hashing.h"
#include "update/content_chunks.h"

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::cerr << "usage: bench_chunk_cut FILE [ROUNDS]\n";
        return 2;
    }
    try {
        using namespace kestrune;
        const std::filesystem::path file = argv[1];
        const int rounds = argc == 3 ? std::atoi(argv[2]) : 7;
        CutFile cut;
        const bench::Side sha256{"calculate_sha256", nullptr, [&] { calculate_sha256(file); }, nullptr};
        const bench::Side chunks{"cut_file", nullptr, [&] { cut = cut_file(file, default_chunk_parameters); },
                                 [&] {
                                     const std::uint64_t covered = std::accumulate(
                                         cut.chunks.begin(), cut.chunks.end(), std::uint64_t{0},
                                         [](std::uint64_t sum, const Chunk& chunk) { return sum + chunk.length; });
                                     if (covered != std::filesystem::file_size(file))
                                         throw std::runtime_error("the chunks do not cover the file");
                                 }};
        bench::compare_rounds("chunk-cut", 1.2, rounds, sha256, chunks);
        std::cout << "(" << cut.chunks.size() << " chunks)\n";
    } catch (const std::exception& error) {
        std::cerr << "chunk-cut: " << error.what() << "\n";
        return 1;
    }
}
