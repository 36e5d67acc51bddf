// The manifest's optional `launcher` member: which launcher the release names for this platform,
// and whether it is an update for the running one.
//
//     "launcher": {"version": "1.1.0", "windows": {"url": "...", "sha256": "..."}, "linux": {...}}
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "update/manifest.h"

namespace kestrune {

struct LauncherRelease {
    std::string version;
    std::string url;
    std::string sha256;  // lower-case hexadecimal
};

// "windows" on Windows, "linux" elsewhere.
std::string_view launcher_platform_key();

// The launcher the manifest names for `platform`, when it is one strictly newer than `own_version`.
// A member that is absent, names no such platform, or is malformed (not an object, a version that is
// not dotted numbers, an address that is not http(s), a digest that is not 64 hexadecimal digits) is
// never an update and never an error: malformed, it writes one diagnostic line.
std::optional<LauncherRelease> offered_launcher_update(const Json& manifest, std::string_view own_version,
                                                       std::string_view platform = launcher_platform_key());

}  // namespace kestrune
