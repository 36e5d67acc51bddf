// Reading a ZIP archive member by member over libzip: names decoded as the format prescribes,
// contents streamed in pieces with their CRC-32 checked. Every failure throws a readable message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

struct zip;
struct zip_stat;

namespace kestrune {

struct ZipMember {
    std::string name;    // UTF-8: decoded from code page 437 unless the member's UTF-8 flag is set
    std::uint64_t size;  // uncompressed size as the central directory declares it
};

// One thread at a time: libzip's handle, like the piece it reads into, is not shared.
class ZipReader {
public:
    // The most read_member holds at a time, whatever the member's size: the content, and for a
    // deflated member its compressed bytes.
    static constexpr std::size_t piece_size = 1048576;
    static constexpr std::size_t compressed_piece_size = 262144;

    // Throws when the file cannot be opened or is not a ZIP archive.
    explicit ZipReader(const std::filesystem::path& archive);
    ~ZipReader();
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;

    // Members in the order of the central directory.
    std::uint64_t member_count() const { return count_; }
    ZipMember member(std::uint64_t index) const;

    // Hands the member's decompressed content to `sink` in pieces of at most piece_size bytes. Throws for an
    // encrypted member, an unsupported compression method, damaged data, a CRC-32 mismatch, and
    // content longer than the declared size (so the declared sizes bound what extraction writes).
    void read_member(std::uint64_t index, const std::function<void(const char* data, std::size_t size)>& sink) const;

private:
    std::string member_error(std::uint64_t index, const std::string& reason) const;
    // read_member for a deflated member: zlib over the compressed bytes that libzip hands out.
    void inflate(std::uint64_t index, const struct zip_stat& stat,
                 const std::function<void(const char* data, std::size_t size)>& sink) const;

    zip* archive_;
    std::string archive_name_;  // UTF-8, for messages
    std::uint64_t count_;
    mutable std::vector<char> piece_;  // read_member's, reused
    mutable std::vector<char> compressed_piece_;
};

}  // namespace kestrune
