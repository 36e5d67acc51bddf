#include "platform/atomic_file.h"

#include <cerrno>
#include <cstring>
#include <random>
#include <stdexcept>

#include "platform/disk_space.h"
#include "platform/path_rename.h"
#include "platform/paths.h"

#ifdef _WIN32
#include <windows.h>

#include <algorithm>

#include "platform/windows_error.h"
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace kestrune {

namespace {
// "Cannot write <file>: <reason>"; a full disk is told apart (platform::DiskFull), so that the player
// reads which disk is full in the launcher's words.
[[noreturn]] void fail_writing(const std::filesystem::path& file, const std::string& reason, const std::error_code& error) {
    const std::string message = "Cannot write " + path_to_utf8(file) + ": " + reason;
    if (platform::is_disk_full(error)) throw platform::DiskFull(message);
    throw std::runtime_error(message);
}
#ifdef _WIN32
[[noreturn]] void fail_writing(const std::filesystem::path& file, DWORD code) {
    fail_writing(file, platform::windows_error_text(code, path_to_utf8(file)),
                 std::error_code(static_cast<int>(code), std::system_category()));
}
#else
[[noreturn]] void fail_writing(const std::filesystem::path& file, int reason) {
    fail_writing(file, std::strerror(reason), std::error_code(reason, std::generic_category()));
}
#endif
}  // namespace

void write_file_atomically(const std::filesystem::path& file, const std::string& content) {
    std::random_device random;
    std::filesystem::path temporary = file;
    temporary += ".tmp" + std::to_string(random() % 1000000);
#ifdef _WIN32
    const HANDLE handle =
        CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) fail_writing(temporary, GetLastError());
    bool written = true;
    for (std::size_t at = 0; written && at < content.size();) {
        DWORD count = 0;
        const auto piece = static_cast<DWORD>(std::min<std::size_t>(content.size() - at, 1u << 30));
        written = WriteFile(handle, content.data() + at, piece, &count, nullptr) && count > 0;
        at += count;
    }
    // As below: the data on disk before the rename makes it the file.
    if (written) written = FlushFileBuffers(handle);
    DWORD failure = written ? ERROR_SUCCESS : GetLastError();
    if (!CloseHandle(handle) && failure == ERROR_SUCCESS) failure = GetLastError();
    if (failure != ERROR_SUCCESS) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        fail_writing(temporary, failure);
    }
#else
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) fail_writing(temporary, errno);
    std::size_t written = 0;
    while (written < content.size()) {
        const ssize_t n = ::write(fd, content.data() + written, content.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int reason = n < 0 ? errno : EIO;
            ::close(fd);
            ::unlink(temporary.c_str());
            fail_writing(temporary, reason);
        }
        written += static_cast<std::size_t>(n);
    }
    // The data must be on disk before the rename makes it the file, or a power cut can leave
    // an empty file behind the new name.
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        const int reason = errno;
        ::unlink(temporary.c_str());
        fail_writing(temporary, reason);
    }
#endif
    // A scanner that opened the new file, or the old one, is waited for (platform::replace_file).
    const std::error_code error = platform::replace_file(temporary, file);
    if (error) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        throw std::runtime_error("Cannot replace " + path_to_utf8(file) + ": " + error.message());
    }
}

}  // namespace kestrune
