/*
 * Opens the lock file, asks the system for an exclusive lock and keeps the handle open until
 * destruction. The Windows and POSIX halves take the same path: a failed attempt closes the
 * handle, then reports either a competing run or the system's reason. handle_ is set last, because
 * a constructor that throws gets no destructor call.
 */
#include "site_lock.h"

#include <stdexcept>
#include <string>

#include "platform/paths.h"

#ifdef _WIN32
#include <windows.h>

#include "platform/windows_error.h"
#else
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

namespace kestrune {

namespace {

[[noreturn]] void throw_held(const std::filesystem::path& file) {
    throw std::runtime_error("Another kestrune-publish is publishing into " + path_to_utf8(file.parent_path()) +
                             " (it holds " + path_to_utf8(file) + "); run again once it has ended");
}

[[noreturn]] void throw_unusable(const std::filesystem::path& file, const std::string& reason) {
    throw std::runtime_error("Cannot lock " + path_to_utf8(file) + ": " + reason);
}

}  // namespace

#ifdef _WIN32

SiteLock::SiteLock(const std::filesystem::path& site_root) {
    const std::filesystem::path file = site_root / site_lock_name;
    // Shared access lets a second run open the file as well, so it fails at LockFileEx and gets
    // the message about another run.
    const HANDLE handle = CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) throw_unusable(file, platform::windows_error_text(GetLastError()));
    OVERLAPPED start{};
    // Locks one byte at offset 0, which Windows allows even in an empty file; the destructor must
    // unlock the same range.
    if (!LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &start)) {
        const DWORD error = GetLastError();
        CloseHandle(handle);
        if (error == ERROR_LOCK_VIOLATION) throw_held(file);
        throw_unusable(file, platform::windows_error_text(error));
    }
    handle_ = reinterpret_cast<std::intptr_t>(handle);
}

SiteLock::~SiteLock() {
    const auto handle = reinterpret_cast<HANDLE>(handle_);
    OVERLAPPED start{};
    UnlockFileEx(handle, 0, 1, 0, &start);
    CloseHandle(handle);
}

#else

SiteLock::SiteLock(const std::filesystem::path& site_root) {
    const std::filesystem::path file = site_root / site_lock_name;
    // Without O_CLOEXEC, a program started by this run could inherit the descriptor and keep the
    // lock after the run ends.
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) throw_unusable(file, std::strerror(errno));
    int result;
    do result = ::flock(fd, LOCK_EX | LOCK_NB);
    while (result != 0 && errno == EINTR);
    if (result != 0) {
        // Saved first, since close may change errno.
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK) throw_held(file);
        throw_unusable(file, std::strerror(error));
    }
    handle_ = fd;
}

SiteLock::~SiteLock() { ::close(static_cast<int>(handle_)); }  // closing the last descriptor unlocks

#endif

}  // namespace kestrune
