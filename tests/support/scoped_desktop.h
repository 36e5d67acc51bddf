// Points the desktop at <home>/Desktop for one test, so that shortcuts land in its temporary folder.
// Linux finds the desktop through HOME (with no XDG configuration); Windows through the registry's
// user shell folders, where folder redirection puts it, so the shell's own lookup is what is tested.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "support/env_guard.h"

namespace kestrune::test {

class ScopedDesktop {
public:
    explicit ScopedDesktop(const std::filesystem::path& home);
    ~ScopedDesktop();
    ScopedDesktop(const ScopedDesktop&) = delete;
    ScopedDesktop& operator=(const ScopedDesktop&) = delete;

    std::filesystem::path folder() const { return folder_; }

private:
    std::filesystem::path folder_;
    EnvGuard env_;
#ifdef _WIN32
    std::optional<std::wstring> previous_;  // the registry's value before, none when it had none
#endif
};

}  // namespace kestrune::test
