/*
 * Trims and compares text byte by byte with its own tests for blanks and capitals, so the C locale
 * never changes a result and the bytes of accented UTF-8 letters pass through as they are.
 */
#include "foundation/text.h"

#include <algorithm>

namespace kestrune {

namespace {
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
}  // namespace

std::string trim(std::string_view text) {
    while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
    return std::string(text);
}

std::string to_lower_ascii(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), lower);
    return out;
}

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && to_lower_ascii(text.substr(0, prefix.size())) == to_lower_ascii(prefix);
}

bool ends_with_ignoring_case(std::string_view text, std::string_view suffix) {
    // Without the size test the subtraction would wrap around and substr would throw
    // std::out_of_range.
    return text.size() >= suffix.size() &&
           to_lower_ascii(text.substr(text.size() - suffix.size())) == to_lower_ascii(suffix);
}

}  // namespace kestrune
