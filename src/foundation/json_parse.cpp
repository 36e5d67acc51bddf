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

// nlohmann's document builder, refusing at the opening bracket past max_json_depth: the parser
// keeps its own stack on the heap, and stopping there keeps the deep value from ever being built.
// (Its builder with a callback would do the same, but rescans the enclosing list at the end of
// each of its elements: a time that grows with the square of the length of a manifest's list.)
class DepthLimitedBuilder : public nlohmann::detail::json_sax_dom_parser<nlohmann::ordered_json> {
public:
    using json_sax_dom_parser::json_sax_dom_parser;
    bool start_object(std::size_t elements) { return open() && json_sax_dom_parser::start_object(elements); }
    bool start_array(std::size_t elements) { return open() && json_sax_dom_parser::start_array(elements); }
    bool end_object() { return close() && json_sax_dom_parser::end_object(); }
    bool end_array() { return close() && json_sax_dom_parser::end_array(); }

private:
    bool open() {
        if (depth_ >= max_json_depth)
            throw JsonParseError("the document nests deeper than " + std::to_string(max_json_depth) + " levels");
        ++depth_;
        return true;
    }
    bool close() {
        --depth_;
        return true;
    }
    int depth_ = 0;
};

}  // namespace

nlohmann::ordered_json parse_json(std::string_view text) {
    nlohmann::ordered_json result;
    DepthLimitedBuilder builder(result);
    try {
        nlohmann::ordered_json::sax_parse(text, &builder);
    } catch (const nlohmann::ordered_json::exception& error) {
        throw JsonParseError(without_prefix(error.what()));
    }
    return result;
}

}  // namespace kestrune
