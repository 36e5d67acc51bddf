#include "update/launcher_version.h"

#include <algorithm>

namespace kestrune {

std::optional<std::vector<unsigned long>> parse_launcher_version(std::string_view text) {
    std::vector<unsigned long> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = std::min(text.find('.', start), text.size());
        const std::string_view part = text.substr(start, end - start);
        // Nine digits always fit an unsigned long, also where it has 32 bits (Windows).
        if (part.empty() || part.size() > 9) return std::nullopt;
        unsigned long value = 0;
        for (const char c : part) {
            if (c < '0' || c > '9') return std::nullopt;
            value = value * 10 + static_cast<unsigned long>(c - '0');
        }
        parts.push_back(value);
        if (end == text.size()) return parts;
        start = end + 1;
    }
}

bool launcher_version_newer(std::string_view candidate, std::string_view own) {
    const auto newer = parse_launcher_version(candidate);
    const auto current = parse_launcher_version(own);
    if (!newer || !current) return false;
    const std::size_t length = std::max(newer->size(), current->size());
    for (std::size_t i = 0; i < length; ++i) {
        const unsigned long a = i < newer->size() ? (*newer)[i] : 0;
        const unsigned long b = i < current->size() ? (*current)[i] : 0;
        if (a != b) return a > b;
    }
    return false;
}

}  // namespace kestrune
