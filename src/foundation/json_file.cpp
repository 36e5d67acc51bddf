/*
 * Reads a whole file before parsing it, turning a failed read, a parse error or a non-object into
 * nullopt, and formats JSON values as text without writing them anywhere.
 */
#include "foundation/json_file.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "foundation/json_parse.h"

namespace kestrune {

std::optional<nlohmann::ordered_json> read_json_object(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    if (in.bad()) return std::nullopt;
    try {
        auto parsed = parse_json(buffer.str());
        if (!parsed.is_object()) return std::nullopt;
        return parsed;
    } catch (const JsonParseError&) {
        return std::nullopt;
    }
}

std::string format_json(const nlohmann::ordered_json& value, int indent) {
    // Invalid UTF-8 becomes a replacement character instead of making dump throw.
    return value.dump(indent, ' ', /*ensure_ascii=*/false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace kestrune
