#include "update/manifest.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "foundation/json_parse.h"
#include "foundation/site.h"

namespace kestrune {

namespace {

bool ends_with_zip(const Json& value) {
    if (!value.is_string()) return false;
    const auto& text = value.get_ref<const std::string&>();
    // Without this check the subtraction below would wrap around for a text shorter than four
    // characters.
    if (text.size() < 4) return false;
    std::string tail = text.substr(text.size() - 4);
    // Taking unsigned char matters: tolower is undefined for the negative values a plain char can
    // hold.
    std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return std::tolower(c); });
    return tail == ".zip";
}

bool is_archive_type(const Json& value) {
    if (!value.is_string()) return false;
    std::string text = value.get<std::string>();
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text == "zip" || text == "archive";
}

// The member, or null when absent or when `object` is no object.
const Json& member_or_null(const Json& object, std::string_view key) {
    // Static, because a reference to it is returned and must outlive the call.
    static const Json null_value;
    if (!object.is_object()) return null_value;
    const auto found = object.find(key);
    return found == object.end() ? null_value : *found;
}

}  // namespace

std::string remote_version_url() { return site().base_url + "/launcher/version.json"; }

Json get_remote_version(const HttpOptions& options) {
    return parse_remote_version(http_get(remote_version_url(), {}, options));
}

Json parse_remote_version(const HttpResponse& response) {
    // A UTF-8 body is parsed where it lies: a copy would hold the text of a large release twice
    // beside its parsed form.
    return body_is_utf8(response) ? parse_manifest_text(response.body) : parse_manifest_text(body_as_utf8(response));
}

Json parse_manifest_text(const std::string& text) {
    try {
        return parse_json(text);
    } catch (const JsonParseError& error) {
        throw std::runtime_error("The release manifest at " + remote_version_url() + " is not valid JSON: " +
                                 error.what());
    }
}

// A manifest such as [] parses well, and the readers below would give it a default launch and no
// files; this check turns it into an error instead.
void require_object(const Json& manifest) {
    if (!manifest.is_object()) throw std::runtime_error("The release manifest is not a JSON object");
}

// Any one sign is enough: {"path": "data.ZIP"} counts by its ending, {"type": "Archive"} by its
// type. `extract` goes by truthiness, so the text "false" counts as set, being a non-empty string.
bool is_zip_package(const Json& entry) {
    return is_truthy(member_or_null(entry, "extract")) || is_archive_type(member_or_null(entry, "type")) ||
           ends_with_zip(member_or_null(entry, "path")) || ends_with_zip(member_or_null(entry, "url"));
}

bool has_zip_package(const Json& manifest) {
    const Json& files = member_or_null(manifest, "files");
    // A `files` that is no list means no zip here, whereas manifest_files throws for it.
    if (!files.is_array()) return false;
    return std::any_of(files.begin(), files.end(),
                       [](const Json& entry) { return entry.is_object() && is_zip_package(entry); });
}

// The result refers into `object`, which must outlive it. A member that is present but null is
// returned, not reported as missing.
const Json& required_member(const Json& object, std::string_view key) {
    if (!object.is_object()) throw std::runtime_error("Manifest entry is not a JSON object: " + object.dump());
    const auto found = object.find(key);
    if (found == object.end()) throw std::runtime_error("Missing key '" + std::string(key) + "' in manifest entry");
    return *found;
}

std::string required_string(const Json& object, std::string_view key) {
    const Json& value = required_member(object, key);
    if (!value.is_string())
        throw std::runtime_error("Key '" + std::string(key) + "' in manifest entry is not a string: " + value.dump());
    return value.get<std::string>();
}

std::string manifest_launch(const Json& manifest) {
    const Json& launch = member_or_null(manifest, "launch");
    // member_or_null gives null both for an absent member and for an explicit null. The second
    // test tells them apart: only the absent one gets the default, and "launch": null throws
    // below.
    if (launch.is_null() && !(manifest.is_object() && manifest.contains("launch"))) return "Kestrune.exe";
    if (!launch.is_string()) throw std::runtime_error("The manifest's 'launch' is not a string: " + launch.dump());
    return launch.get<std::string>();
}

const Json& manifest_files(const Json& manifest) {
    static const Json no_files = Json::array();
    if (!manifest.is_object() || !manifest.contains("files")) return no_files;
    const Json& files = manifest["files"];
    if (!files.is_array()) throw std::runtime_error("The manifest's 'files' is not a list: " + files.dump());
    return files;
}

// An explicit null is not absent: it yields the text "null", not "?".
std::string manifest_version_text(const Json& manifest) {
    if (!manifest.is_object() || !manifest.contains("version")) return "?";
    return json_text(manifest["version"]);
}

}  // namespace kestrune
