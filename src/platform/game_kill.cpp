/*
 * Ends running copies of the game by force and waits for a limited time. Windows delegates the
 * search and the kill to taskkill; elsewhere the code scans /proc for processes of the same user
 * that bear the game's name, signals each through a pidfd and polls those descriptors until they
 * report the end or the deadline passes. Nothing is reported to the caller, so a return does not
 * prove that the game is gone.
 */
#include "platform/game_kill.h"

#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <filesystem>
#include <fstream>
#endif

namespace kestrune::platform {

#ifdef _WIN32

void kill_running_game(std::chrono::milliseconds wait) {
    // The system's own taskkill.exe by full path: a command shell would look in the current folder
    // first, where any file named taskkill could stand in for it.
    wchar_t system_dir[MAX_PATH];
    const UINT length = GetSystemDirectoryW(system_dir, MAX_PATH);
    // A buffer that is too small yields the required size instead of a length, hence the upper
    // check; on success the length excludes the terminator.
    if (length == 0 || length >= MAX_PATH) return;
    const std::wstring program = std::wstring(system_dir, length) + L"\\taskkill.exe";
    std::wstring command_line = L"\"" + program + L"\" /f /im Kestrune.exe";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                        nullptr, &startup, &process))
        return;
    // The wait is for taskkill to finish; on a time-out it keeps running and only our handles are
    // closed.
    WaitForSingleObject(process.hProcess, static_cast<DWORD>(wait.count()));
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
}

#else

namespace {
// A file that cannot be opened gives an empty text, so a process that vanishes during the scan
// simply fails the checks that follow.
std::string read_small_file(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return text;
}

// The real user id from /proc/<pid>/status ("Uid:\treal\teffective\tsaved\tfs"); -1 when unknown.
long real_uid_of(const std::filesystem::path& proc_entry) {
    const std::string status = read_small_file(proc_entry / "status");
    // The leading newline ties the match to the start of a line; the five characters matched are
    // skipped below.
    const auto line = status.find("\nUid:");
    if (line == std::string::npos) return -1;
    auto begin = status.data() + line + 5;
    const auto end = status.data() + status.size();
    while (begin < end && (*begin == '\t' || *begin == ' ')) ++begin;
    long uid = -1;
    // For "\t1000\t1000" parsing stops at the second tab and gives 1000; without digits uid keeps
    // its -1.
    std::from_chars(begin, end, uid);
    return uid;
}

bool named_like_the_game(const std::filesystem::path& proc_entry) {
    std::string comm = read_small_file(proc_entry / "comm");
    if (!comm.empty() && comm.back() == '\n') comm.pop_back();
    if (comm == GAME_IMAGE_NAME) return true;
    // A game may rename its main thread; the executable's file name still tells it.
    std::error_code error;
    const auto exe = std::filesystem::read_symlink(proc_entry / "exe", error);
    return !error && exe.filename() == GAME_IMAGE_NAME;
}

bool is_game_of_this_user(const std::filesystem::path& proc_entry) {
    return real_uid_of(proc_entry) == static_cast<long>(::getuid()) && named_like_the_game(proc_entry);
}
}  // namespace

void kill_running_game(std::chrono::milliseconds wait) {
    const pid_t self = ::getpid();
    std::vector<pollfd> ending;
    std::error_code error;
    // The error_code overloads make an unreadable /proc end the loop instead of throwing.
    for (std::filesystem::directory_iterator it("/proc", error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        pid_t pid = 0;
        const auto parsed = std::from_chars(name.data(), name.data() + name.size(), pid);
        // The whole name must be a number: "1234" passes, while "self" or "12a" is skipped.
        if (parsed.ec != std::errc() || parsed.ptr != name.data() + name.size() || pid == self) continue;
        if (!is_game_of_this_user(it->path())) continue;
        // Hold the process by a pidfd, then look again: a pid reused in between is never signalled.
        const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
        if (pidfd < 0) continue;
        if (is_game_of_this_user(it->path()) && ::syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0) == 0)
            ending.push_back({pidfd, POLLIN, 0});
        else
            ::close(pidfd);
    }

    // A pidfd becomes readable once its process has ended.
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (!ending.empty()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        // An interrupted poll leaves revents at 0, so nothing is erased and the loop retries with
        // the time that is left.
        if (::poll(ending.data(), ending.size(), static_cast<int>(left.count())) < 0 && errno != EINTR) break;
        std::erase_if(ending, [](const pollfd& entry) {
            if (entry.revents == 0) return false;
            ::close(entry.fd);
            return true;
        });
    }
    // Processes still ending at the deadline have already been sent SIGKILL; closing the
    // descriptor does not take that back.
    for (const auto& entry : ending) ::close(entry.fd);
}

#endif

}  // namespace kestrune::platform
