// body_as_utf8 and body_is_utf8 (declared in http_client.h): the character sets web servers label text with, decoded
// here rather than through a text library, so this part of the engine builds anywhere.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "transfer/http_client.h"

namespace kestrune {

namespace {

// Converts a response's body to UTF-8, choosing the decoder from the charset its Content-Type
// names. The label is lower-cased and stripped first, so the name lists further down must be in
// lower case to match. A body labelled as UTF-8 or ASCII, or not labelled at all, comes back
// unchanged and unchecked; Latin-1 and UTF-16 are decoded to code points that one shared encoder
// writes out. Another label throws HttpError.
std::string lower(std::string text) {
    // The unsigned parameter matters: std::tolower is undefined for negative values other than
    // EOF, which a plain char above 0x7F can be.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// The charset parameter of a Content-Type ("text/html; charset=ISO-8859-1"), lower-cased, or "".
std::string charset_of(const std::string& content_type) {
    const std::string text = lower(content_type);
    const auto key = text.find("charset=");
    if (key == std::string::npos) return "";
    std::string value = text.substr(key + 8);
    // Without a ';' find gives npos and substr keeps the whole rest.
    value = value.substr(0, value.find(';'));
    value.erase(std::remove_if(value.begin(), value.end(), [](char c) { return c == '"' || c == '\'' || c == ' '; }),
                value.end());
    return value;
}

bool is_one_of(const std::string& name, std::initializer_list<std::string_view> names) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Expects a code point up to 0x10FFFF that is no surrogate, and does not check. 0xE9 takes the
// two-byte branch: 0xC0 | 3, then 0x80 | 0x29, so C3 A9.
void append_utf8(std::string& out, char32_t code_point) {
    if (code_point < 0x80) {
        out += static_cast<char>(code_point);
    } else if (code_point < 0x800) {
        out += static_cast<char>(0xC0 | (code_point >> 6));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    } else if (code_point < 0x10000) {
        out += static_cast<char>(0xE0 | (code_point >> 12));
        out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code_point >> 18));
        out += static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    }
}

// Latin-1's 256 characters are the first 256 code points.
std::string latin1_to_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 4);
    // Read as a signed char, 0xE9 would turn negative and become a huge code point.
    for (const unsigned char byte : bytes) append_utf8(out, byte);
    return out;
}

constexpr char32_t replacement_character = 0xFFFD;

// A leading byte order mark decides and is dropped; without one, `big_endian`. A lone surrogate or
// an odd last byte becomes U+FFFD, as a browser shows it.
std::string utf16_to_utf8(std::string_view bytes, bool big_endian) {
    std::size_t at = 0;
    if (bytes.size() >= 2) {
        const auto first = static_cast<unsigned char>(bytes[0]), second = static_cast<unsigned char>(bytes[1]);
        if ((first == 0xFE && second == 0xFF) || (first == 0xFF && second == 0xFE)) {
            // The mark wins over the label: FE FF makes a body labelled utf-16le big-endian.
            big_endian = first == 0xFE;
            at = 2;
        }
    }
    const auto unit_at = [&](std::size_t i) -> char32_t {
        const auto a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
        return big_endian ? char32_t(a << 8 | b) : char32_t(b << 8 | a);
    };
    std::string out;
    out.reserve(bytes.size());
    for (; at + 1 < bytes.size(); at += 2) {
        const char32_t unit = unit_at(at);
        // A high surrogate needs a whole second unit after it, hence at + 3.
        if (unit >= 0xD800 && unit < 0xDC00 && at + 3 < bytes.size()) {
            const char32_t low = unit_at(at + 2);
            if (low >= 0xDC00 && low < 0xE000) {
                // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
                append_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                at += 2;
                continue;
            }
        }
        // Only this unit is consumed, so whatever follows a lone surrogate is still decoded by
        // itself.
        append_utf8(out, unit >= 0xD800 && unit < 0xE000 ? replacement_character : unit);
    }
    // The loop moves in twos, so a byte is left here only when the length is odd.
    if (at < bytes.size()) append_utf8(out, replacement_character);
    return out;
}

}  // namespace

bool body_is_utf8(const HttpResponse& response) {
    const std::string charset = charset_of(response.content_type);
    // US-ASCII is a subset of UTF-8.
    return charset.empty() || is_one_of(charset, {"utf-8", "utf8", "us-ascii", "ascii"});
}

std::string body_as_utf8(const HttpResponse& response) {
    if (body_is_utf8(response)) return response.body;
    const std::string charset = charset_of(response.content_type);
    if (is_one_of(charset, {"iso-8859-1", "iso8859-1", "iso_8859-1", "latin1", "l1", "cp819", "ibm819", "iso-ir-100",
                            "csisolatin1"}))
        return latin1_to_utf8(response.body);
    // Plain "utf-16" without a mark is read as big-endian.
    if (is_one_of(charset, {"utf-16le", "utf-16be", "utf-16"}))
        return utf16_to_utf8(response.body, charset != "utf-16le");
    throw HttpError("Unsupported character set \"" + charset + "\" in the response");
}

}  // namespace kestrune
