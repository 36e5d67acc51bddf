#include <charconv>
#include <cmath>
#include <cstdlib>

#include "update/manifest.h"

namespace kestrune {

namespace {

// Shortest text that reads back as the same double. Between 1e-4 and 1e16 it is written with a
// decimal point and at least one digit after it ("2.0", "1.1", "1000000000000000.0"), outside
// that range in exponent form ("1e+16", "2.5e-05").
std::string float_text(double value) {
    char buffer[64];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    const std::string scientific(buffer, written.ptr);  // "-1.2345e+17": shortest round-trip digits
    const auto e = scientific.find('e');
    const bool negative = scientific[0] == '-';
    std::string digits = scientific.substr(negative ? 1 : 0, e - (negative ? 1 : 0));
    if (digits.size() > 1) digits.erase(1, 1);  // drop the point after the first digit
    const int exponent = std::atoi(scientific.c_str() + e + 1);

    // Built by appending: GCC 12 at -O3 warns wrongly (-Wrestrict) about chains of string "+".
    std::string text = negative ? "-" : "";
    const double magnitude = std::fabs(value);
    if (magnitude != 0 && (magnitude < 1e-4 || magnitude >= 1e16)) {
        text.append(digits, 0, 1);
        if (digits.size() > 1) text.append(".").append(digits, 1);
        const std::string exponent_digits = std::to_string(std::abs(exponent));
        text.append(exponent < 0 ? "e-" : "e+");
        if (exponent_digits.size() < 2) text.append("0");
        return text.append(exponent_digits);
    }
    const int before_point = exponent + 1;
    const auto count = static_cast<int>(digits.size());
    if (before_point <= 0)
        return text.append("0.").append(static_cast<size_t>(-before_point), '0').append(digits);
    if (before_point >= count)
        return text.append(digits).append(static_cast<size_t>(before_point - count), '0').append(".0");
    const auto point = static_cast<size_t>(before_point);
    return text.append(digits, 0, point).append(".").append(digits, point);
}

}  // namespace

bool is_truthy(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null:
        case Json::value_t::discarded:
            return false;
        case Json::value_t::boolean:
            return value.get<bool>();
        case Json::value_t::number_integer:
            return value.get<std::int64_t>() != 0;
        case Json::value_t::number_unsigned:
            return value.get<std::uint64_t>() != 0;
        case Json::value_t::number_float:
            return value.get<double>() != 0.0;
        case Json::value_t::string:  // nlohmann's empty() counts a string as one value
            return !value.get_ref<const std::string&>().empty();
        case Json::value_t::array:
        case Json::value_t::object:
            return !value.empty();
        case Json::value_t::binary:
            return !value.get_binary().empty();
    }
    return false;
}

std::string json_text(const Json& value) {
    if (value.is_string()) return value.get<std::string>();
    if (value.is_number_float()) return float_text(value.get<double>());
    // Integers print as their digits; other values as their compact JSON, the same for showing and comparing.
    return value.dump();
}

}  // namespace kestrune
