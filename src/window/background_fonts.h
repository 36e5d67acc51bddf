// Fonts for text drawn onto pictures: the system font files the artwork names ("arialbd.ttf",
// "arial.ttf"), found in the platform's font folders, and the default font when they are absent.
#pragma once

#include <QFont>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kestrune {

// The font of a system font file at a size in pixels, or nullopt when the system lacks it.
using FontLocator = std::function<std::optional<QFont>(const std::string& file_name, int pixel_size)>;

// Looks `file_name` up (letter case ignored) in `folders` and their subfolders, then, failing
// that, asks the system for the family the file holds or a metric-compatible one (on Linux
// "Arial" resolves to Liberation Sans). Results are kept for the life of the locator.
FontLocator system_font_locator(std::vector<std::filesystem::path> folders, bool match_family = true);
// The same over the platform's own font folders.
FontLocator system_font_locator();

// The platform's font folders (on Windows the system and the user's font folder).
std::vector<std::filesystem::path> platform_font_folders();

// The font used when a font file cannot be loaded: the application's default family, regular.
QFont default_picture_font(int pixel_size);

// The located font, or the default one.
QFont picture_font(const FontLocator& locator, const std::string& file_name, int pixel_size);

}  // namespace kestrune
