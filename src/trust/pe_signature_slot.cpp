/*
 * Follows a PE file's headers from the DOS header to the security directory entry, then checks
 * that the table named there fits the rest of the file. Up to that entry, anything that does not
 * read as expected means "no signature" and gives std::nullopt; once the entry names a table, a
 * misfit throws. Offsets are added up in 64 bits, so sums of the file's 32-bit fields cannot wrap
 * round and slip past a comparison.
 */
#include "trust/pe_signature_slot.h"

#include <array>
#include <stdexcept>

#include "platform/paths.h"

namespace kestrune {

namespace {

constexpr std::uint64_t lfanew_offset = 0x3c;
constexpr std::uint64_t coff_header_size = 20;
constexpr std::uint16_t pe32_magic = 0x10b;
constexpr std::uint16_t pe32_plus_magic = 0x20b;
constexpr std::uint32_t security_directory = 4;  // IMAGE_DIRECTORY_ENTRY_SECURITY

// Little-endian fields read from the file, or nothing when they lie past its end.
class HeaderReader {
public:
    // Keeps a reference to the stream, which must outlive the reader; `size` is the bound that
    // each read is checked against.
    HeaderReader(std::istream& file, std::uint64_t size) : file_(file), size_(size) {}

    template <typename T>
    std::optional<T> read(std::uint64_t offset) {
        std::array<unsigned char, sizeof(T)> bytes{};
        // The first test keeps the subtraction in the second from wrapping below zero.
        if (offset > size_ || size_ - offset < bytes.size()) return std::nullopt;
        // A read that failed earlier leaves the stream's error flags set, and seekg would then
        // fail too.
        file_.clear();
        file_.seekg(static_cast<std::streamoff>(offset));
        if (!file_.read(reinterpret_cast<char*>(bytes.data()), bytes.size())) return std::nullopt;
        return static_cast<T>(little_endian(bytes.data(), bytes.size()));
    }

private:
    std::istream& file_;
    std::uint64_t size_;
};

}  // namespace

std::uint64_t little_endian(const unsigned char* bytes, std::size_t size) {
    std::uint64_t value = 0;
    // Starts at the last byte, the most significant: 4d 5a gives 0x5a, then 0x5a4d. More than 8
    // bytes would shift the top ones out.
    for (std::size_t i = size; i-- > 0;) value = (value << 8) | bytes[i];
    return value;
}

std::optional<PeSignatureSlot> pe_signature_slot(std::istream& file, std::uint64_t file_size,
                                                 const std::filesystem::path& path) {
    HeaderReader header(file, file_size);
    // An empty optional is unequal to any number, so a file too short to hold the field also
    // returns here.
    if (header.read<std::uint16_t>(0) != 0x5a4d) return std::nullopt;  // "MZ"
    const auto lfanew = header.read<std::uint32_t>(lfanew_offset);
    if (!lfanew || header.read<std::uint32_t>(*lfanew) != 0x00004550) return std::nullopt;  // "PE\0\0"
    // Skips the 4-byte "PE\0\0" mark; the widening comes before the addition because lfanew may be
    // close to the 32-bit limit.
    const std::uint64_t coff = std::uint64_t{*lfanew} + 4;
    const auto optional_header_size = header.read<std::uint16_t>(coff + 16);
    const std::uint64_t optional_header = coff + coff_header_size;
    const auto magic = header.read<std::uint16_t>(optional_header);
    if (!optional_header_size || !magic || (*magic != pe32_magic && *magic != pe32_plus_magic)) return std::nullopt;
    // The two layouts differ from the image base on (4 or 8 bytes), so the directories move by 16.
    const std::uint64_t directories = optional_header + (*magic == pe32_magic ? 96 : 112);
    // The number of directories is stored in the 4 bytes just before the first of them.
    const auto directory_count = header.read<std::uint32_t>(directories - 4);
    // Entry 4 starts 32 bytes into the directories. In PE32 that is 96 + 32 = 128 bytes into the
    // optional header, so the header must be at least 136 bytes long to hold the entry; in PE32+
    // it is 152.
    const std::uint64_t entry = directories + 8 * std::uint64_t{security_directory};
    if (!directory_count || *directory_count <= security_directory ||
        entry + 8 > optional_header + *optional_header_size)
        return std::nullopt;
    // For this directory alone the address is a plain file offset, not an address in the loaded
    // image, so it needs no mapping through the sections.
    const auto table_offset = header.read<std::uint32_t>(entry);
    const auto table_size = header.read<std::uint32_t>(entry + 4);
    if (!table_offset || !table_size) return std::nullopt;
    // Both zero means unsigned. Just one of them zero is damage, and the range check below throws
    // for it.
    if (*table_offset == 0 && *table_size == 0) return std::nullopt;
    const std::string signature_of = "The Authenticode signature of " + path_to_utf8(path);
    const std::uint64_t table_end = std::uint64_t{*table_offset} + *table_size;
    if (*table_offset < entry + 8 || *table_size == 0 || table_end > file_size)
        throw std::runtime_error(signature_of + " lies outside the file (its table at " +
                                 std::to_string(*table_offset) + ", " + std::to_string(*table_size) +
                                 " bytes, in a file of " + std::to_string(file_size) +
                                 "): the file is truncated or damaged");
    // The table ends the file, after the headers and every section: a table moved in front of bytes
    // the loader maps would leave the digest as it was while those bytes shift onto the table's,
    // some of which (unsigned attributes) anyone can write.
    if (table_end != file_size)
        throw std::runtime_error(signature_of + " is not at the end of the file: " +
                                 std::to_string(file_size - table_end) + " bytes follow it, which it does not sign");
    const auto section_count = header.read<std::uint16_t>(coff + 2);
    // The section headers, 40 bytes each, begin where the optional header's declared size ends,
    // whatever its layout.
    const std::uint64_t sections = optional_header + *optional_header_size;
    if (!section_count || sections + 40 * std::uint64_t{*section_count} > *table_offset)
        throw std::runtime_error(signature_of + " overlaps the program's headers");
    for (std::uint64_t section = sections; section < sections + 40 * std::uint64_t{*section_count}; section += 40) {
        const auto raw_size = header.read<std::uint32_t>(section + 16);
        const auto raw_offset = header.read<std::uint32_t>(section + 20);
        // A section with no raw data, such as one of zeroed memory, takes no room in the file, so
        // its offset is not compared.
        if (!raw_size || !raw_offset || (*raw_size != 0 && std::uint64_t{*raw_offset} + *raw_size > *table_offset))
            throw std::runtime_error(signature_of + " overlaps a section of the program");
    }
    // CheckSum lies 64 bytes into the optional header in both layouts: PE32's extra 4-byte field
    // before the image base makes up for its narrower image base. Authenticode's digest leaves out
    // this field, the directory entry and the table.
    return PeSignatureSlot{optional_header + 64, entry, *table_offset, *table_size};
}

}  // namespace kestrune
