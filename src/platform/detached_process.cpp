/*
 * Starts a program with its own folder, environment and arguments, then lets go of it so that it
 * can outlive the caller. On Windows the arguments are joined into one command line, and
 * CreateProcessW itself tells of a failure. Elsewhere all lists are built first, two forks and an
 * exec follow, and a pipe brings back the errno of a step that failed in the child. Both ways end
 * in the same exception text. A file without the execute right needs allow_owner_to_execute before
 * the start.
 */
#include "platform/detached_process.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/paths.h"

#ifdef _WIN32
#include <windows.h>

#include "platform/windows_error.h"
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace kestrune::platform {

namespace {
[[noreturn]] void cannot_start(const std::filesystem::path& program, const std::string& reason) {
    throw std::runtime_error("Cannot start " + path_to_utf8(program) + ": " + reason);
}

#ifndef _WIN32
// The arguments as one list, the verbatim one last.
std::vector<std::string> argument_list(const ProgramArguments& arguments) {
    std::vector<std::string> list = arguments.quoted;
    if (!arguments.verbatim_last.empty()) list.push_back(arguments.verbatim_last);
    return list;
}

// In the forked child only async-signal-safe calls are allowed: report errno and leave.
[[noreturn]] void report_and_exit(int fd, int error) {
    // So few bytes go into a pipe in one piece. _exit then skips the exit handlers and stream
    // buffers copied from the parent, which would otherwise run or be flushed twice.
    [[maybe_unused]] const ssize_t ignored = ::write(fd, &error, sizeof error);
    ::_exit(127);
}
#endif
}  // namespace

#ifdef _WIN32

namespace {
// One argument as the C runtime's command-line parser reads it back (CommandLineToArgvW's rules):
// backslashes double only before a quote, which is escaped.
std::wstring quoted_argument(const std::wstring& argument) {
    // An empty argument is quoted too: bare, it would vanish from the command line and shift those
    // after it.
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) return argument;
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // A count of backslashes is held back until the next character decides: one before a quote
        // becomes 1 * 2 + 1 = 3, so a\"b is written a\\\"b, while a\b keeps its one.
        out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    // Backslashes at the end stand before the closing quote, so they double as well; a single one
    // would escape that quote and run the argument into the next.
    out.append(backslashes * 2, L'\\');
    return out + L"\"";
}
}  // namespace

void start_detached_process(const std::filesystem::path& program, const std::filesystem::path& working_dir,
                            const Environment& environment, const ProgramArguments& arguments) {
    // Each entry ends in a terminator and one more ends the block: A=1 and B=2 give A=1\0B=2\0\0.
    std::wstring block;
    for (const auto& [name, value] : environment)
        block += path_from_utf8(name).wstring() + L"=" + path_from_utf8(value).wstring() + L'\0';
    block += L'\0';
    if (environment.empty()) block += L'\0';  // an empty block is two terminators

    std::wstring command_line = L"\"" + program.wstring() + L"\"";
    for (const auto& argument : arguments.quoted)
        command_line += L" " + quoted_argument(path_from_utf8(argument).wstring());
    if (!arguments.verbatim_last.empty()) command_line += L" " + path_from_utf8(arguments.verbatim_last).wstring();
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // CreateProcessW may write into the command line, hence data() on a string of our own. FALSE
    // keeps our inheritable handles out of the new process.
    if (!CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, FALSE, CREATE_UNICODE_ENVIRONMENT,
                        block.data(), working_dir.c_str(), &startup, &process))
        cannot_start(program, windows_error_text(GetLastError(), path_to_utf8(program.filename())));
    // Closing the handles does not end the process; it only gives up our hold on it.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
}

void allow_owner_to_execute(const std::filesystem::path&) {}

#else

void start_detached_process(const std::filesystem::path& program, const std::filesystem::path& working_dir,
                            const Environment& environment, const ProgramArguments& arguments) {
    // Everything the child needs is built before fork: after it, no allocation is safe.
    std::string program_text = program.native();
    const std::string folder_text = working_dir.native();
    std::vector<std::string> entries;
    for (const auto& [name, value] : environment) entries.push_back(name + "=" + value);
    std::vector<char*> envp;
    // The pointers are taken once `entries` is complete, since a growing vector moves its strings.
    // It must also stay unchanged until execve.
    for (auto& entry : entries) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<std::string> argument_texts = argument_list(arguments);
    std::vector<char*> argv{program_text.data()};
    for (auto& argument : argument_texts) argv.push_back(argument.data());
    argv.push_back(nullptr);

    // The pipe stays open until exec succeeds (close-on-exec) or carries the child's errno.
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) cannot_start(program, std::strerror(errno));
    const pid_t child = ::fork();
    if (child < 0) {
        // Saved first because close may overwrite errno.
        const int error = errno;
        ::close(pipe_fds[0]);
        ::close(pipe_fds[1]);
        cannot_start(program, std::strerror(error));
    }
    if (child == 0) {
        ::close(pipe_fds[0]);
        ::setsid();
        // A second fork hands the game to init: we exit the middle process at once and reap it.
        const pid_t game = ::fork();
        if (game < 0) report_and_exit(pipe_fds[1], errno);
        if (game > 0) ::_exit(0);
        // A blocked signal mask and ignored signals survive exec, so the program would inherit
        // ours without this reset.
        sigset_t all_open;
        sigemptyset(&all_open);
        ::sigprocmask(SIG_SETMASK, &all_open, nullptr);
        ::signal(SIGPIPE, SIG_DFL);
        // Done in the child, so the launcher's own folder stays as it was. A relative program path
        // is therefore looked up from the new folder.
        if (::chdir(folder_text.c_str()) != 0) report_and_exit(pipe_fds[1], errno);
        ::execve(program_text.c_str(), argv.data(), envp.data());
        report_and_exit(pipe_fds[1], errno);
    }

    ::close(pipe_fds[1]);
    int status = 0;
    // This reaps the middle process only. Its status is not needed, as failures travel through the
    // pipe.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // End of file with nothing read means exec succeeded and closed the last write end. That is
    // why our own copy is closed above: with it open, this read would never end.
    int child_error = 0;
    std::size_t received = 0;
    while (received < sizeof child_error) {
        const ssize_t n = ::read(pipe_fds[0], reinterpret_cast<char*>(&child_error) + received, sizeof child_error - received);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        received += static_cast<std::size_t>(n);
    }
    ::close(pipe_fds[0]);
    if (received == sizeof child_error) cannot_start(program, std::strerror(child_error));
}

void allow_owner_to_execute(const std::filesystem::path& file) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error)) return;
    std::filesystem::permissions(file, std::filesystem::perms::owner_exec, std::filesystem::perm_options::add, error);
}

#endif

}  // namespace kestrune::platform
