// Common ground of the tests that run on the Windows API under Wine: the launcher's folders in a
// temporary folder whose name is not ASCII, environment variables set wide, and the helper
// programs that lie beside the test program.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "foundation/locations.h"
#include "platform/user_folders.h"
#include "support/temp_dir.h"

namespace kestrune::test {

// A name with a Latin accent and CJK characters, which the ANSI code page cannot hold together.
inline const std::filesystem::path non_ascii_name = std::filesystem::path(L"Kestrune \u00e9t\u00e9 \u65e5\u672c");

// Sets (or, with nullopt, removes) one variable until the end of the scope, through the CRT so
// _wgetenv and the process's environment block both see it.
class ScopedVariable {
public:
    ScopedVariable(std::wstring name, const std::optional<std::wstring>& value) : name_(std::move(name)) {
        if (const wchar_t* old = _wgetenv(name_.c_str())) old_ = old;
        apply(value);
    }
    ~ScopedVariable() { apply(old_); }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    void apply(const std::optional<std::wstring>& value) { _wputenv_s(name_.c_str(), value ? value->c_str() : L""); }
    std::wstring name_;
    std::optional<std::wstring> old_;
};

// A program or library built beside the test program.
inline std::filesystem::path helper(const std::filesystem::path& relative) {
    return platform::executable_dir() / relative;
}

// Whether `file` appears within a generous wait.
inline bool wait_for_file(const std::filesystem::path& file) {
    for (int attempt = 0; attempt < 1500 && !std::filesystem::exists(file); ++attempt)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return std::filesystem::exists(file);
}

// A program started by the test, ended when the test ends if it still runs.
class RunningProgram {
public:
    RunningProgram(const std::filesystem::path& program, const std::wstring& arguments) {
        std::wstring command_line = L"\"" + program.wstring() + L"\" " + arguments;
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        if (!CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                            &startup, &process_))
            ADD_FAILURE() << "cannot start " << program << ": error " << GetLastError();
        else
            CloseHandle(process_.hThread);
    }
    ~RunningProgram() {
        if (!process_.hProcess) return;
        if (running()) TerminateProcess(process_.hProcess, 1);
        WaitForSingleObject(process_.hProcess, 10000);
        CloseHandle(process_.hProcess);
    }
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    bool running() const { return process_.hProcess && WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT; }
    // Whether the program has ended within `wait`.
    bool ends_within(std::chrono::milliseconds wait) const {
        return process_.hProcess &&
               WaitForSingleObject(process_.hProcess, static_cast<DWORD>(wait.count())) == WAIT_OBJECT_0;
    }

private:
    PROCESS_INFORMATION process_{};
};

// file_holder.exe (or a copy of it under another name) holding `file` open, for `hold` or until the
// test ends; constructed once it holds it, which it tells by creating `ready`.
class HeldFile {
public:
    HeldFile(const std::filesystem::path& holder, const std::filesystem::path& file, const std::filesystem::path& ready,
             std::chrono::milliseconds hold = std::chrono::minutes(1))
        : program_(holder, L"\"" + file.wstring() + L"\" \"" + ready.wstring() + L"\" " + std::to_wstring(hold.count())) {
        if (!wait_for_file(ready)) ADD_FAILURE() << holder << " did not take hold of " << file;
    }
    const RunningProgram& program() const { return program_; }

private:
    RunningProgram program_;
};

}  // namespace kestrune::test
