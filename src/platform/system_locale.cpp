#include "platform/system_locale.h"

#include <clocale>
#include <cstdlib>
#include <string_view>

#ifdef _WIN32
#include <windows.h>
#else
#include <locale.h>

#include <map>
#include <mutex>
#endif

namespace kestrune::platform {

namespace {
std::string without_code_page(std::string_view name) {
    const auto cut = name.find_first_of(".@");
    return std::string(name.substr(0, cut));
}

#ifndef _WIN32
// The value setlocale(LC_CTYPE, "") would pick: LC_ALL, then LC_CTYPE, then LANG.
std::string environment_ctype_name() {
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value && *value) return value;
    }
    return {};
}

// Whether the C library can load the locale `name`. Loading maps the locale's files and freeing
// it unmaps them again, a flush of every core's TLB; the language is detected at each read of a
// missing settings file, once per game file during an install run, so each name is tried once.
bool locale_loads(const std::string& name) {
    static std::mutex mutex;
    static std::map<std::string, bool> answers;
    std::lock_guard lock(mutex);
    const auto [answer, is_new] = answers.try_emplace(name, false);
    if (is_new) {
        locale_t loaded = newlocale(LC_CTYPE_MASK, name.c_str(), static_cast<locale_t>(0));
        answer->second = loaded != static_cast<locale_t>(0);
        if (loaded) freelocale(loaded);
    }
    return answer->second;
}
#endif
}  // namespace

std::string process_locale_name() {
#ifdef _WIN32
    // The CRT names the user's locale as "French_France.1252".
    const char* previous = std::setlocale(LC_CTYPE, nullptr);
    std::string saved = previous ? previous : "C";
    const char* name = std::setlocale(LC_CTYPE, "");
    std::string result = name ? without_code_page(name) : std::string{};
    std::setlocale(LC_CTYPE, saved.c_str());
    return result;
#else
    // Only a locale the system can actually load counts here, as it would for the C library.
    const std::string name = environment_ctype_name();
    if (name.empty()) return {};
    if (!locale_loads(name)) return {};
    if (name == "C" || name == "POSIX") return {};
    return without_code_page(name);
#endif
}

std::string user_default_locale_name() {
#ifdef _WIN32
    wchar_t buffer[LOCALE_NAME_MAX_LENGTH] = {};
    const int length = GetUserDefaultLocaleName(buffer, LOCALE_NAME_MAX_LENGTH);
    if (length <= 1) return {};
    std::string out;
    for (int i = 0; i + 1 < length; ++i) out.push_back(static_cast<char>(buffer[i] & 0x7f));
    return out;
#else
    // Without a loadable locale, the names in the environment still tell the user's choice.
    const std::string name = environment_ctype_name();
    if (name == "C" || name == "POSIX") return {};
    return without_code_page(name);
#endif
}

}  // namespace kestrune::platform
