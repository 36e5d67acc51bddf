#include "foundation/language.h"

#include "foundation/text.h"
#include "platform/system_locale.h"

namespace kestrune {

std::string detect_system_language() {
    try {
        std::string name = platform::process_locale_name();
        if (name.empty()) name = platform::user_default_locale_name();
        name = to_lower_ascii(trim(name));
        return name.starts_with("fr") ? "fr" : "en";
    } catch (...) {
        // A locale query that fails outright is most likely a French Windows of old; the
        // launcher has always answered French there.
        return "fr";
    }
}

std::string clean_language(std::string_view value) {
    const std::string code = to_lower_ascii(trim(value));
    if (code == "fr" || code == "en") return code;
    return detect_system_language();
}

std::string clean_language(const nlohmann::ordered_json& value) {
    return clean_language(value.is_string() ? value.get_ref<const std::string&>() : std::string_view{});
}

}  // namespace kestrune
