/*
 * Builds file URLs by escaping a path byte by byte, so one accented letter becomes several %XX
 * groups.
 */
#include "url_path.h"

namespace kestrune {

namespace {
bool is_unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}
}  // namespace

std::string percent_encode_path(std::string_view path) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(path.size());
    for (const char c : path) {
        // A plain char may be negative above 0x7F, and would then index outside hex.
        const auto byte = static_cast<unsigned char>(c);
        if (is_unreserved(byte) || c == '/') {
            out += c;
        } else {
            out += '%';
            // High four bits first: "é" is the bytes C3 A9, written %C3%A9.
            out += hex[byte >> 4];
            out += hex[byte & 0xF];
        }
    }
    return out;
}

std::string file_url(const std::string& base_url, std::string_view path) {
    return base_url + percent_encode_path(path);
}

}  // namespace kestrune
