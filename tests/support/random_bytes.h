// Reproducible test content: the same bytes for the same seed on every machine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>

namespace kestrune::test {

// The engine's sequence is fixed by the C++ standard and the bytes are taken from each value in
// little-endian order, so they are the same everywhere.
inline std::string random_bytes(std::size_t size, std::uint64_t seed) {
    std::mt19937_64 engine(seed);
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; i += 8) {
        const std::uint64_t value = engine();
        for (std::size_t j = 0; j < 8 && i + j < size; ++j) bytes[i + j] = static_cast<char>(value >> (8 * j));
    }
    return bytes;
}

}  // namespace kestrune::test
