#include "update/zip_inflate.h"

#include <zlib.h>

#include <algorithm>
#include <climits>

namespace kestrune {

namespace {

class Inflater {
public:
    Inflater() {
        // Negative window bits: a raw deflate stream, as ZIP members hold, without zlib's header.
        if (inflateInit2(&stream_, -MAX_WBITS) != Z_OK) throw MemberContentError("zlib could not start inflating");
    }
    ~Inflater() { inflateEnd(&stream_); }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    z_stream& stream() { return stream_; }

private:
    z_stream stream_{};
};

std::uint32_t crc_of(std::uint32_t crc, const char* data, std::size_t size) {
    while (size > 0) {
        const auto step = static_cast<uInt>(std::min<std::size_t>(size, UINT_MAX));
        crc = static_cast<std::uint32_t>(crc32(crc, reinterpret_cast<const Bytef*>(data), step));
        data += step;
        size -= step;
    }
    return crc;
}

}  // namespace

void DeclaredSize::count(std::size_t bytes) {
    total_ += bytes;
    if (total_ > size_) throw MemberContentError("the content is longer than the archive declares");
}

void DeclaredSize::check_whole() const {
    if (total_ != size_) throw MemberContentError("the content is shorter than the archive declares");
}

void inflate_member(const InflateStreams& streams, std::uint64_t size, std::uint32_t crc, std::vector<char>& input,
                    std::vector<char>& output) {
    Inflater inflater;
    z_stream& stream = inflater.stream();
    DeclaredSize declared(size);
    std::uint32_t content_crc = 0;
    int result = Z_OK;
    while (result != Z_STREAM_END) {
        if (stream.avail_in == 0) {
            const std::size_t got = streams.read(input.data(), input.size());
            if (got == 0) throw MemberContentError("the compressed data ends early");
            stream.next_in = reinterpret_cast<Bytef*>(input.data());
            stream.avail_in = static_cast<uInt>(got);
        }
        stream.next_out = reinterpret_cast<Bytef*>(output.data());
        stream.avail_out = static_cast<uInt>(output.size());
        result = inflate(&stream, Z_NO_FLUSH);
        if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR)
            throw MemberContentError(std::string("the compressed data is damaged (") +
                                     (stream.msg != nullptr ? stream.msg : "zlib error " + std::to_string(result)) +
                                     ")");
        const std::size_t produced = output.size() - stream.avail_out;
        declared.count(produced);
        content_crc = crc_of(content_crc, output.data(), produced);
        if (produced > 0) streams.sink(output.data(), produced);
    }
    declared.check_whole();
    // libzip's own words for the same fault, so that a damaged member reads alike whatever its method.
    if (content_crc != crc) throw MemberContentError("CRC error");
}

}  // namespace kestrune
