// Where a Windows program (PE) file keeps its Authenticode signature, read from its headers with
// every offset checked against the file, as a downloaded file may be hostile.
#pragma once

#include <cstdint>
#include <filesystem>
#include <istream>
#include <optional>

namespace kestrune {

struct PeSignatureSlot {
    std::uint64_t checksum_offset;   // the optional header's CheckSum, 4 bytes
    std::uint64_t directory_offset;  // the security data directory entry, 8 bytes
    std::uint64_t table_offset;      // the WIN_CERTIFICATE table
    std::uint64_t table_size;
};

// The unsigned little-endian number of `size` bytes (at most 8) at `bytes`, as PE files store them.
std::uint64_t little_endian(const unsigned char* bytes, std::size_t size);

// The slot of the PE file `file` (of `file_size` bytes; `path` names it in errors). std::nullopt
// when it is not a PE file or its security directory is empty; throws std::runtime_error when the
// directory names a table outside the file, or anywhere but at its end after every section.
std::optional<PeSignatureSlot> pe_signature_slot(std::istream& file, std::uint64_t file_size,
                                                 const std::filesystem::path& path);

}  // namespace kestrune
