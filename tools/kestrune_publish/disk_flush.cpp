/*
 * Pushes written data out of the system's cache, one path at a time or for a whole tree. The tree
 * walk first sorts paths into files and folders, flushes the files in parallel, then the folders
 * one after another on the calling thread. Failures surface as exceptions that carry the path and
 * the system's own reason, and the first one ends the run.
 */
#include "disk_flush.h"

#include <stdexcept>
#include <string>
#include <vector>

#include "parallel_for.h"
#include "platform/paths.h"

#ifdef _WIN32
#include <windows.h>

#include "platform/windows_error.h"
#else
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

namespace kestrune {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void throw_flush_error(const fs::path& path, const std::string& reason) {
    throw std::runtime_error("Cannot flush " + path_to_utf8(path) + " to the disk: " + reason);
}

#ifndef _WIN32
// fsync through a descriptor opened for reading: it flushes the file (or folder) itself, whichever
// descriptor wrote it. A file system that cannot flush a folder says EINVAL; nothing is left to do there.
void fsync_path(const fs::path& path, int flags, bool tolerate_invalid) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | flags);
    if (fd < 0) throw_flush_error(path, std::strerror(errno));
    const int result = ::fsync(fd);
    // Saved before close, which may overwrite errno and hide why fsync failed.
    const int error = errno;
    ::close(fd);
    if (result != 0 && !(tolerate_invalid && error == EINVAL)) throw_flush_error(path, std::strerror(error));
}
#endif

}  // namespace

void flush_file(const fs::path& file) {
#ifdef _WIN32
    // FlushFileBuffers needs a handle that may write.
    const HANDLE handle = CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) throw_flush_error(file, platform::windows_error_text(GetLastError()));
    const bool flushed = FlushFileBuffers(handle);
    // Read before CloseHandle, which can replace the thread's last error.
    const DWORD error = GetLastError();
    CloseHandle(handle);
    if (!flushed) throw_flush_error(file, platform::windows_error_text(error));
#else
    fsync_path(file, 0, false);
#endif
}

void flush_folder([[maybe_unused]] const fs::path& folder) {
#ifndef _WIN32
    // O_DIRECTORY makes the open fail if the path is not a folder.
    fsync_path(folder, O_DIRECTORY, true);
#endif
}

void flush_tree(const fs::path& root, unsigned jobs) {
    std::vector<fs::path> files;
    // Starts with the root because the recursive iterator yields only what lies below it.
    std::vector<fs::path> folders{root};
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_directory())
            folders.push_back(entry.path());
        else
            files.push_back(entry.path());
    }
    // Returns only after its threads have stopped, so no folder is flushed while a file flush is
    // still running.
    parallel_for(files.size(), jobs, [&](std::size_t i) { flush_file(files[i]); });
    for (const fs::path& folder : folders) flush_folder(folder);
}

}  // namespace kestrune
