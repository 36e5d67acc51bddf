#include "platform/atomic_file.h"

#include <cerrno>
#include <cstring>
#include <random>
#include <stdexcept>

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

#ifndef _WIN32
namespace {
std::string system_message(const std::string& what, const std::filesystem::path& file) {
    return what + " " + path_to_utf8(file) + ": " + std::strerror(errno);
}
}  // namespace
#endif

void write_file_atomically(const std::filesystem::path& file, const std::string& content) {
    std::random_device random;
    std::filesystem::path temporary = file;
    temporary += ".tmp" + std::to_string(random() % 1000000);
#ifdef _WIN32
    const HANDLE handle =
        CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        throw std::runtime_error("Cannot write " + path_to_utf8(temporary) + ": " +
                                 platform::windows_error_text(GetLastError(), path_to_utf8(temporary)));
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
        throw std::runtime_error("Cannot write " + path_to_utf8(temporary) + ": " +
                                 platform::windows_error_text(failure, path_to_utf8(temporary)));
    }
#else
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throw std::runtime_error(system_message("Cannot write", temporary));
    std::size_t written = 0;
    while (written < content.size()) {
        const ssize_t n = ::write(fd, content.data() + written, content.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const std::string message = system_message("Cannot write", temporary);
            ::close(fd);
            ::unlink(temporary.c_str());
            throw std::runtime_error(message);
        }
        written += static_cast<std::size_t>(n);
    }
    // The data must be on disk before the rename makes it the file, or a power cut can leave
    // an empty file behind the new name.
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        const std::string message = system_message("Cannot write", temporary);
        ::unlink(temporary.c_str());
        throw std::runtime_error(message);
    }
#endif
    std::error_code error;
    std::filesystem::rename(temporary, file, error);
    if (error) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        throw std::runtime_error("Cannot replace " + path_to_utf8(file) + ": " + error.message());
    }
}

}  // namespace kestrune
