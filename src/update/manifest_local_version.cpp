#include <cerrno>
#include <system_error>
#include <fstream>
#include <stdexcept>

#include "foundation/json_file.h"
#include "foundation/settings.h"
#include "platform/paths.h"
#include "transfer/file_errors.h"
#include "update/manifest.h"

namespace kestrune {

namespace {

// The text form of `key`, or `fallback` when it is absent.
std::string member_text(const Json& object, const char* key, const char* fallback) {
    const auto found = object.find(key);
    return found == object.end() ? fallback : json_text(*found);
}

}  // namespace

void write_local_version(const Json& manifest) {
    const std::filesystem::path file = get_local_version_file();
    const std::string text = format_json(manifest, 2);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (out) out.write(text.data(), static_cast<std::streamsize>(text.size()));
    if (out) out.close();
    if (!out) throw_file_error("Cannot write", file, std::error_code(errno, std::generic_category()));
}

bool local_version_matches(const Json& manifest) noexcept {
    try {
        if (!manifest.is_object()) return false;
        const auto record = read_json_object(get_local_version_file());
        if (!record) return false;
        // The record falls back to "" for `launch`, the manifest to the default executable: a
        // manifest without `launch` never matches its own record, so its game is always updated.
        return member_text(*record, "version", "") == member_text(manifest, "version", "") &&
               member_text(*record, "launch", "") == member_text(manifest, "launch", "Kestrune.exe");
    } catch (...) {
        return false;
    }
}

}  // namespace kestrune
