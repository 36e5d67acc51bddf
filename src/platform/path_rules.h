// How this platform compares names and paths: exactly on Linux, ignoring letter case on Windows.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace kestrune::platform {

// File, folder and environment variable names, compared as the system compares them.
bool same_name(std::string_view a, std::string_view b);

// Whether two paths name the same place once made absolute and normalised ("a/b/" and "a\b" alike
// on Windows). Links are not followed: this is the comparison the user sees.
bool same_path(const std::filesystem::path& a, const std::filesystem::path& b);

// A text that two paths share exactly when same_path holds them the same place: for finding
// duplicates among many paths without comparing every pair.
std::string path_key(const std::filesystem::path& path);

// Whether `inner` is `outer` or lies inside it, by the same rules as same_path.
bool path_within(const std::filesystem::path& inner, const std::filesystem::path& outer);

// The path with links resolved as far as it exists (absolute and normalised where it cannot be), for
// comparing places that links may reach.
std::filesystem::path resolved(const std::filesystem::path& path);

// Whether a rename failed only because the two paths are on different file systems (volumes).
bool is_cross_device(const std::error_code& error);

}  // namespace kestrune::platform
