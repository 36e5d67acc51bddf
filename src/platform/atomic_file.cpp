#include "platform/atomic_file.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <random>
#include <stdexcept>

#include "platform/disk_space.h"
#include "platform/path_rename.h"
#include "platform/paths.h"

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

namespace kestrune {

namespace {
// "Cannot write <file>: <reason>"; a full disk is told apart (platform::DiskFull), so that the player
// reads which disk is full in the launcher's words.
[[noreturn]] void fail_writing(const std::filesystem::path& file, int reason) {
    const std::string message = "Cannot write " + path_to_utf8(file) + ": " + std::strerror(reason);
    if (platform::is_disk_full(std::error_code(reason, std::generic_category()))) throw platform::DiskFull(message);
    throw std::runtime_error(message);
}
}  // namespace

void write_file_atomically(const std::filesystem::path& file, const std::string& content) {
    std::random_device random;
    std::filesystem::path temporary = file;
    temporary += ".tmp" + std::to_string(random() % 1000000);
#ifdef _WIN32
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) fail_writing(temporary, errno);
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
        out.flush();
        if (!out) {
            const int reason = errno;
            out.close();
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            fail_writing(temporary, reason);
        }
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
