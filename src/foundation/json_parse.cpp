#include "foundation/json_parse.h"

#include <string>

namespace kestrune {

namespace {

// nlohmann prefixes its messages with "[json.exception.parse_error.101] "; a reader needs only the rest.
std::string without_prefix(const std::string& text) {
    if (text.empty() || text.front() != '[') return text;
    const auto end = text.find("] ");
    return end == std::string::npos ? text : text.substr(end + 2);
}

}  // namespace

nlohmann::ordered_json parse_json(std::string_view text) {
    // The parser itself keeps its own stack on the heap; refusing at the opening bracket stops
    // it before the deep value is ever built.
    const nlohmann::ordered_json::parser_callback_t limit_depth = [](int depth, nlohmann::json::parse_event_t event,
                                                                     nlohmann::ordered_json&) {
        const bool opens =
            event == nlohmann::json::parse_event_t::object_start || event == nlohmann::json::parse_event_t::array_start;
        if (opens && depth >= max_json_depth)
            throw JsonParseError("the document nests deeper than " + std::to_string(max_json_depth) + " levels");
        return true;
    };
    try {
        return nlohmann::ordered_json::parse(text, limit_depth);
    } catch (const nlohmann::ordered_json::exception& error) {
        throw JsonParseError(without_prefix(error.what()));
    }
}

}  // namespace kestrune
