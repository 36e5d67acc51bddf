#include <algorithm>
#include <cctype>

#include "platform/paths.h"
#include "update/manifest.h"

namespace kestrune {

namespace {

// Manifest paths come from Windows: "\" separates folders as well as "/", on every platform.
std::string with_forward_slashes(std::string_view relative) {
    std::string text(relative);
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

// "C:", "C:x", "C:\x": a drive prefix, which leaves the game folder on Windows whatever follows.
bool has_drive_prefix(const std::string& text) {
    return text.size() >= 2 && std::isalpha(static_cast<unsigned char>(text[0])) && text[1] == ':';
}

// The path in "/" form (also on Windows), without a trailing separator.
std::string generic_text(const std::filesystem::path& path) {
    const std::u8string generic = path.generic_u8string();
    std::string text(generic.begin(), generic.end());
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

}  // namespace

std::filesystem::path join_relative(const std::filesystem::path& base, std::string_view relative) {
    return (base / path_from_utf8(with_forward_slashes(relative))).lexically_normal();
}

bool path_is_contained(const std::filesystem::path& base, std::string_view relative) {
    const std::string text = with_forward_slashes(relative);
    if (text.empty() || text.front() == '/' || has_drive_prefix(text)) return false;
    const std::filesystem::path root = std::filesystem::absolute(base).lexically_normal();
    std::string prefix = generic_text(root);
    if (prefix.back() != '/') prefix += '/';
    // "." or "sub/.." name the game folder itself, which is no file inside it: the trailing
    // separator that normalising leaves must not count as the prefix's separator.
    const std::string joined = generic_text((root / path_from_utf8(text)).lexically_normal());
    return joined.size() > prefix.size() && joined.compare(0, prefix.size(), prefix) == 0;
}

std::optional<std::filesystem::path> contained_launch_path(const std::filesystem::path& game_dir,
                                                           std::string_view launch_file) {
    if (!path_is_contained(game_dir, launch_file)) return std::nullopt;
    return join_relative(game_dir, launch_file);
}

bool launch_file_present(const std::filesystem::path& game_dir, std::string_view launch_file) {
    const auto path = contained_launch_path(game_dir, launch_file);
    std::error_code error;
    return path && std::filesystem::exists(*path, error);
}

}  // namespace kestrune
