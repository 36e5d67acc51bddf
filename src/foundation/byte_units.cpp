#include "foundation/byte_units.h"

#include <array>
#include <cmath>
#include <cstdio>

namespace kestrune {

std::string format_bytes(std::uint64_t bytes, std::string_view language) {
    const bool french = language == "fr";
    static constexpr std::array<const char*, 7> fr_units = {"o", "Ko", "Mo", "Go", "To", "Po", "Eo"};
    static constexpr std::array<const char*, 7> en_units = {"B", "KB", "MB", "GB", "TB", "PB", "EB"};
    const auto& units = french ? fr_units : en_units;
    std::size_t unit = 0;
    double value = static_cast<double>(bytes);
    // As Windows does, a number never takes four digits: 1000 Ko and more read in Mo (0,98 Mo reads 1 Mo).
    while (value >= 1000.0 && unit + 1 < units.size()) {
        value /= 1024.0;
        ++unit;
    }
    // Tenths, rounded once, so that 99.96 reads "100" rather than "100,0".
    double tenths = std::round(value * 10.0);
    if (unit > 0 && tenths >= 10000.0 && unit + 1 < units.size()) {  // 999.96 Ko reads 1 Mo, not 1000 Ko
        tenths = 10.0;
        ++unit;
    }
    char text[48];
    if (unit == 0 || tenths >= 1000.0 || std::fmod(tenths, 10.0) == 0.0) {
        std::snprintf(text, sizeof text, "%.0f %s", unit == 0 ? value : tenths / 10.0, units[unit]);
    } else {
        std::snprintf(text, sizeof text, "%.0f%c%.0f %s", std::floor(tenths / 10.0), french ? ',' : '.',
                      std::fmod(tenths, 10.0), units[unit]);
    }
    return text;
}

std::string format_bytes_per_second(std::uint64_t bytes_per_second, std::string_view language) {
    return format_bytes(bytes_per_second, language) + "/s";
}

}  // namespace kestrune
