// Reading the launcher's small JSON files (settings, version record, game profile) and their text layout.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace kestrune {

// The file's top-level object; nullopt when it is missing, unreadable, not JSON or not an object.
std::optional<nlohmann::ordered_json> read_json_object(const std::filesystem::path& file);

// Text in the launcher's file layout: `indent` spaces a level, ": " and ",\n" separators,
// non-ASCII characters written as they are, no line break after the closing brace.
std::string format_json(const nlohmann::ordered_json& value, int indent);

}  // namespace kestrune
