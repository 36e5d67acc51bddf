// Parsing the JSON documents the launcher reads (manifest, news list, settings, profile, version
// record) with a bound on how deep they nest: copying, printing and walking a document recurse
// once per level, so a hostile document of a million brackets would otherwise overflow the stack.
#pragma once

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string_view>

namespace kestrune {

// Far above any real document, and shallow enough for the recursive walks of a parsed value to
// fit a 1 MiB stack (a Windows main thread).
constexpr int max_json_depth = 300;

// Text that is not JSON, or JSON nesting deeper than max_json_depth. what() is the reason
// alone, without nlohmann's "[json.exception...]" prefix.
class JsonParseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The parsed value; throws JsonParseError.
nlohmann::ordered_json parse_json(std::string_view text);

}  // namespace kestrune
