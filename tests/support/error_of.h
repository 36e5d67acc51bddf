// What an action's exception says, for tests that check a refusal's message.
#pragma once

#include <exception>
#include <functional>
#include <string>

namespace kestrune::test {

// The message of what `action` throws, or "no error" when it returns.
inline std::string error_of(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::exception& error) {
        return error.what();
    }
    return "no error";
}

}  // namespace kestrune::test
