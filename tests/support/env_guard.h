// Sets environment variables for one test and restores them afterwards. Names and values are UTF-8;
// on Windows they go through the wide calls, so a value outside the code page survives.
#pragma once

#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <utility>

#ifdef _WIN32
#include "platform/paths.h"
#endif

namespace kestrune::test {

inline std::optional<std::string> get_variable(const std::string& name) {
#ifdef _WIN32
    const wchar_t* value = _wgetenv(path_from_utf8(name).c_str());
    if (value == nullptr) return std::nullopt;
    return path_to_utf8(value);
#else
    const char* value = std::getenv(name.c_str());
    return value ? std::optional<std::string>(value) : std::nullopt;
#endif
}

inline void put_variable(const std::string& name, const std::optional<std::string>& value) {
#ifdef _WIN32
    // An empty value removes the variable, as on Windows a variable cannot be set empty.
    _wputenv_s(path_from_utf8(name).c_str(), value ? path_from_utf8(*value).c_str() : L"");
#else
    if (value)
        ::setenv(name.c_str(), value->c_str(), 1);
    else
        ::unsetenv(name.c_str());
#endif
}

class EnvGuard {
public:
    EnvGuard() = default;
    EnvGuard(const EnvGuard&) = delete;
    EnvGuard& operator=(const EnvGuard&) = delete;
    void set(const std::string& name, const std::optional<std::string>& value) {
        if (!saved_.count(name)) saved_[name] = get_variable(name);
        put_variable(name, value);
    }
    ~EnvGuard() {
        for (const auto& [name, value] : saved_) put_variable(name, value);
    }

private:
    std::map<std::string, std::optional<std::string>> saved_;
};

// Sets (or, with nullopt, removes) one environment variable until the end of the scope.
class ScopedVariable {
public:
    ScopedVariable(const std::string& name, const std::optional<std::string>& value) { guard_.set(name, value); }

private:
    EnvGuard guard_;
};

}  // namespace kestrune::test
