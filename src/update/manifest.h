// The release manifest published by the web site, its interpretation, and the local version record.
#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "transfer/http_client.h"

namespace kestrune {

using Json = nlohmann::ordered_json;

std::string remote_version_url();  // SITE_BASE_URL + "/launcher/version.json"

// Fetches and parses the manifest (any JSON value). Throws with the client's or parser's text.
Json get_remote_version(const HttpOptions& options = {});
// The manifest in `response`, the answer from remote_version_url(), read in the character set its
// Content-Type names. Throws with the parser's text.
Json parse_remote_version(const HttpResponse& response);
// The manifest from its UTF-8 text. Throws with the parser's text.
Json parse_manifest_text(const std::string& text);

// Truthiness of a JSON value: null, false, 0, "", [] and {} are false.
bool is_truthy(const Json& value);

// The text form in which `version` and `launch` are shown and compared ("2" for 2, "2.0" for 2.0).
std::string json_text(const Json& value);

// Whether `relative` (either separator) stays inside `base` once made absolute and normalised.
bool path_is_contained(const std::filesystem::path& base, std::string_view relative);
// `base` joined with `relative`, "\" read as a separator too.
std::filesystem::path join_relative(const std::filesystem::path& base, std::string_view relative);

// `launch_file` inside `game_dir`; nullopt when it is absolute or climbs out of the game folder.
std::optional<std::filesystem::path> contained_launch_path(const std::filesystem::path& game_dir,
                                                           std::string_view launch_file);
// Whether something exists at `launch_file` inside `game_dir` (a path leaving it counts as absent).
bool launch_file_present(const std::filesystem::path& game_dir, std::string_view launch_file);

// Throws a readable error when the manifest is not a JSON object, before any member is read.
void require_object(const Json& manifest);

// Throws, naming the path, when a file-by-file release lists one file twice (as the platform
// compares paths), lists the local version record, or lists "<path>.download" beside "<path>" (the
// file the launcher downloads <path> into): no run could leave such a release current.
void require_distinct_entry_paths(const Json& manifest);

bool is_zip_package(const Json& entry);
bool has_zip_package(const Json& manifest);

// Member access that throws a readable error naming the missing key, or a type error when
// `object` is not an object (or the member not of the expected type).
const Json& required_member(const Json& object, std::string_view key);
std::string required_string(const Json& object, std::string_view key);

// The manifest's `launch` (default "Kestrune.exe"); throws when present but not a string.
std::string manifest_launch(const Json& manifest);
// The manifest's `files` (default empty); throws when present but not a list. A reference into
// `manifest`: a release of many files is never copied to be walked.
const Json& manifest_files(const Json& manifest);
// The text form of `version`, "?" when absent.
std::string manifest_version_text(const Json& manifest);

void write_local_version(const Json& manifest);
bool local_version_matches(const Json& manifest) noexcept;

}  // namespace kestrune
