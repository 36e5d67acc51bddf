#include "update/launcher_release.h"

#include <algorithm>
#include <cctype>

#include "foundation/diagnostics.h"
#include "foundation/text.h"
#include "update/launcher_version.h"

namespace kestrune {

namespace {

// An http or https address with something after its scheme.
bool is_web_url(std::string_view url) {
    return (starts_with_ignoring_case(url, "https://") && url.size() > 8) ||
           (starts_with_ignoring_case(url, "http://") && url.size() > 7);
}

bool is_sha256_hex(std::string_view text) {
    return text.size() == 64 && std::all_of(text.begin(), text.end(),
                                            [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
}

// The string member `key` of `object`, or nullopt when it is missing or not a string.
std::optional<std::string> string_member(const Json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

// Why the member cannot name a launcher for `platform`, or the launcher it names. An empty reason
// with no release: the member or the platform is absent, which is no fault.
struct Reading {
    std::optional<LauncherRelease> release;
    std::string fault;
};

Reading read_member(const Json& manifest, std::string_view platform) {
    if (!manifest.is_object()) return {};
    const auto member = manifest.find("launcher");
    if (member == manifest.end()) return {};
    if (!member->is_object()) return {std::nullopt, "the launcher member is not an object"};
    const auto version = string_member(*member, "version");
    if (!version || !parse_launcher_version(*version))
        return {std::nullopt, "the launcher's version is not dotted numbers"};
    const auto entry = member->find(std::string(platform));
    if (entry == member->end()) return {};
    if (!entry->is_object())
        return {std::nullopt, "the launcher's " + std::string(platform) + " entry is not an object"};
    const auto url = string_member(*entry, "url");
    if (!url || !is_web_url(*url))
        return {std::nullopt, "the launcher's address is not an http or https address"};
    const auto sha256 = string_member(*entry, "sha256");
    if (!sha256 || !is_sha256_hex(*sha256)) return {std::nullopt, "the launcher's sha256 is not 64 hexadecimal digits"};
    return {LauncherRelease{*version, *url, to_lower_ascii(*sha256)}, {}};
}

}  // namespace

std::string_view launcher_platform_key() {
#ifdef _WIN32
    return "windows";
#else
    return "linux";
#endif
}

std::optional<LauncherRelease> offered_launcher_update(const Json& manifest, std::string_view own_version,
                                                       std::string_view platform) {
    Reading reading = read_member(manifest, platform);
    if (!reading.fault.empty()) diagnostics::launcher_update_ignored(reading.fault);
    if (!reading.release || !launcher_version_newer(reading.release->version, own_version)) return std::nullopt;
    return reading.release;
}

}  // namespace kestrune
