#include "windows_names.h"

#include <QString>
#include <algorithm>
#include <array>

#include "foundation/text.h"

namespace kestrune {

namespace {

constexpr std::string_view forbidden_characters = "<>:\"|?*";

bool is_device_name(std::string_view name) {
    // Windows reads only the part before the first dot, trailing spaces aside: "aux.txt" and
    // "CON .log" open the device too.
    std::string_view stem = name.substr(0, name.find('.'));
    while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
    const std::string lower = to_lower_ascii(stem);
    if (lower == "con" || lower == "prn" || lower == "aux" || lower == "nul") return true;
    if (!lower.starts_with("com") && !lower.starts_with("lpt")) return false;
    const std::string_view number = std::string_view(lower).substr(3);
    constexpr std::array<std::string_view, 3> superscripts = {"\xC2\xB9", "\xC2\xB2", "\xC2\xB3"};  // ¹ ² ³
    return (number.size() == 1 && number[0] >= '0' && number[0] <= '9') ||
           std::find(superscripts.begin(), superscripts.end(), number) != superscripts.end();
}

// The name in quotes. The messages are built by appending to it: MinGW's g++ 12 at -O3 warns falsely
// (-Wrestrict) when a literal is put in front of a temporary string.
std::string quoted(std::string_view name) {
    std::string text(1, '\'');
    text += name;
    text += '\'';
    return text;
}

std::string name_problem(std::string_view name) {
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 32)
            return std::string("the name ") + quoted(name) + " holds control character " + std::to_string(byte);
        if (forbidden_characters.find(c) != std::string_view::npos)
            return std::string("the name ") + quoted(name) + " holds '" + c +
                   "', which Windows does not allow in names";
    }
    if (name.ends_with('.') || name.ends_with(' '))
        return std::string("the name ") + quoted(name) +
               " ends with a dot or a space, which Windows drops, so that it names another file";
    if (is_device_name(name)) return quoted(name) + " names a device on Windows, whatever its extension or letter case";
    return {};
}

}  // namespace

std::string windows_path_problem(std::string_view path) {
    for (std::size_t start = 0; start <= path.size();) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        if (std::string problem = name_problem(path.substr(start, end - start)); !problem.empty()) return problem;
        start = end + 1;
    }
    const auto units =
        static_cast<std::size_t>(QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size())).size());
    if (units > longest_windows_release_path)
        return std::string("the path is ") + std::to_string(units) +
               " UTF-16 units long; the launcher can install at most " + std::to_string(longest_windows_release_path) +
               " on Windows";
    return {};
}

}  // namespace kestrune
