#include "update/progress_line.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "foundation/byte_units.h"
#include "foundation/catalogue.h"

namespace kestrune {

namespace {
constexpr std::string_view separator = " · ";
}

std::string time_left_text(double seconds, std::string_view language) {
    const double whole_seconds = std::max(1.0, std::round(seconds));
    if (whole_seconds < 60)
        return tr_lang(language, "time_seconds", {{"seconds", std::to_string(static_cast<long long>(whole_seconds))}});
    const auto minutes = static_cast<long long>(std::max(1.0, std::round(seconds / 60)));
    if (minutes < 60) return tr_lang(language, "time_minutes", {{"minutes", std::to_string(minutes)}});
    // Ten hours or more: the minutes tell a player nothing any more, and the line must keep its width.
    if (minutes >= 10 * 60) {
        const auto hours = static_cast<long long>(std::round(seconds / 3600));
        return tr_lang(language, "time_whole_hours", {{"hours", std::to_string(hours)}});
    }
    char two_digits[8];
    std::snprintf(two_digits, sizeof two_digits, "%02lld", minutes % 60);
    return tr_lang(language, "time_hours", {{"hours", std::to_string(minutes / 60)}, {"minutes", two_digits}});
}

std::string download_line(const DownloadFigures& figures, std::string_view language) {
    std::string line = format_bytes(figures.received, language);
    if (figures.total)
        line =
            tr_lang(language, "download_of", {{"received", line}, {"total", format_bytes(*figures.total, language)}});
    if (!figures.bytes_per_second) return line;
    const double speed = *figures.bytes_per_second;
    line.append(separator).append(format_bytes_per_second(static_cast<std::uint64_t>(std::llround(speed)), language));
    if (figures.total && speed > 0 && *figures.total > figures.received) {
        const double left = static_cast<double>(*figures.total - figures.received) / speed;
        line.append(separator).append(tr_lang(language, "time_left", {{"time", time_left_text(left, language)}}));
    }
    return line;
}

}  // namespace kestrune
