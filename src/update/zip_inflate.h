// A ZIP member's content checked as it comes (its declared size, its CRC-32), and a deflated member
// inflated from its compressed bytes with zlib in large input pieces: libzip feeds zlib 8 KiB at a
// time, and the same members took a fifth longer so.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace kestrune {

// A reason a member's content cannot be had, without the member's name.
class MemberContentError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Counts a member's content as it comes against the size its archive declares, so that the
// declared sizes bound what extraction writes.
class DeclaredSize {
public:
    explicit DeclaredSize(std::uint64_t size) : size_(size) {}
    // Throws MemberContentError when `bytes` more would pass the declared size: content that
    // inflates past it is damaged or hostile, and stops before it is written.
    void count(std::size_t bytes);
    // Throws MemberContentError when the content came short of the declared size.
    void check_whole() const;

private:
    std::uint64_t size_;
    std::uint64_t total_ = 0;
};

// What inflate_member reads from and writes to; `read` returns the bytes put into `data` (at most
// `size`), 0 at the end, and throws MemberContentError on failure.
struct InflateStreams {
    std::function<std::size_t(char* data, std::size_t size)> read;
    std::function<void(const char* data, std::size_t size)> sink;
};

// Inflates the raw deflate stream that `streams.read` gives, through `input` and `output` (their
// sizes are the pieces), handing the content to `streams.sink`. Throws MemberContentError for
// damaged data, data that ends early, content longer or shorter than `size` (nothing past `size`
// reaches the sink), and a CRC-32 other than `crc`.
void inflate_member(const InflateStreams& streams, std::uint64_t size, std::uint32_t crc, std::vector<char>& input,
                    std::vector<char>& output);

}  // namespace kestrune
