/*
 * Turns the system's environment into a list of UTF-8 name and value pairs, which callers then
 * edit by name. Edits change that list alone, not the process's own environment. Setting a
 * variable goes through removal, so both match names alike.
 */
#include "platform/process_environment.h"

#include <algorithm>
#include <cwchar>

#include "platform/path_rules.h"
#include "platform/paths.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace kestrune::platform {

namespace {
void add_entry(Environment& environment, std::string_view entry) {
    // Windows keeps per-drive folders as "=C:=C:\..."; the name ends at the first "=" after the start.
    const auto equals = entry.find('=', 1);
    // Without such a "=" the entry is dropped; "A=b=c" gives "A" and "b=c".
    if (equals == std::string_view::npos) return;
    environment.emplace_back(std::string(entry.substr(0, equals)), std::string(entry.substr(equals + 1)));
}
}  // namespace

Environment current_environment() {
    Environment environment;
#ifdef _WIN32
    wchar_t* block = GetEnvironmentStringsW();
    if (!block) return environment;
    // An empty string closes the block, so each step skips one string and its terminator.
    for (const wchar_t* entry = block; *entry; entry += std::wcslen(entry) + 1)
        add_entry(environment, path_to_utf8(std::filesystem::path(entry)));
    FreeEnvironmentStringsW(block);
#else
    for (char** entry = environ; entry && *entry; ++entry) add_entry(environment, *entry);
#endif
    return environment;
}

void remove_variable(Environment& environment, std::string_view name) {
    std::erase_if(environment, [&](const auto& variable) { return same_name(variable.first, name); });
}

void set_variable(Environment& environment, std::string_view name, std::string_view value) {
    // Removing first leaves one entry for the name, now last in the list.
    remove_variable(environment, name);
    environment.emplace_back(std::string(name), std::string(value));
}

}  // namespace kestrune::platform
