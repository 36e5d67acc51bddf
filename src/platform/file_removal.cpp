/*
 * Removes single entries or whole trees and returns errors instead of throwing them. On Windows
 * remove_tree walks real folders itself and hands each entry to remove_entry, which tries again
 * while another program holds it. Elsewhere the standard library does the work and the wait is
 * unused.
 */
#include "platform/file_removal.h"

#ifdef _WIN32
#include <windows.h>

#include <string>
#endif

namespace kestrune::platform {

#ifdef _WIN32

namespace {

// To be called straight after the failed call, before another one replaces the thread's last
// error.
std::error_code last_error() { return {static_cast<int>(GetLastError()), std::system_category()}; }

bool is_missing(const std::error_code& error) {
    return error.value() == ERROR_FILE_NOT_FOUND || error.value() == ERROR_PATH_NOT_FOUND;
}

}  // namespace

std::error_code remove_entry(const std::filesystem::path& path, const HeldFileWait& wait) {
    return retry_while_held(
        [&]() -> std::error_code {
            // Read anew on each try, so an entry that vanished during a pause counts as removed.
            const DWORD attributes = GetFileAttributesW(path.c_str());
            if (attributes == INVALID_FILE_ATTRIBUTES) {
                const auto error = last_error();
                return is_missing(error) ? std::error_code() : error;
            }
            // A link to a folder is a folder with a reparse point: RemoveDirectoryW removes the link only.
            const bool folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
            if (folder ? RemoveDirectoryW(path.c_str()) : DeleteFileW(path.c_str())) return {};
            const auto error = last_error();
            return is_missing(error) ? std::error_code() : error;
        },
        wait);
}

std::error_code remove_tree(const std::filesystem::path& path, const HeldFileWait& wait) {
    // When the attributes cannot be read, the walk is skipped and remove_entry below decides
    // between missing and failed.
    const DWORD attributes = GetFileAttributesW(path.c_str());
    std::error_code first;
    // Only a real folder is entered; a link (reparse point) is removed as it stands.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
        !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        WIN32_FIND_DATAW found;
        const HANDLE search = FindFirstFileW((path / L"*").c_str(), &found);
        if (search != INVALID_HANDLE_VALUE) {
            do {
                const std::wstring name = found.cFileName;
                if (name == L"." || name == L"..") continue;
                // The wait applies to each entry separately, so a tree with several held files can
                // take several times `wait.longest`.
                const auto error = remove_tree(path / name, wait);
                if (error && !first) first = error;
            } while (FindNextFileW(search, &found));
            FindClose(search);
        }
    }
    // The folder comes after its contents, as only an empty one can be removed. If a child stayed,
    // this fails as well, and the child's error is returned because it names the cause.
    const auto error = remove_entry(path, wait);
    return first ? first : error;
}

#else

std::error_code remove_entry(const std::filesystem::path& path, const HeldFileWait&) {
    std::error_code error;
    // For a missing path this returns false and leaves `error` clear.
    std::filesystem::remove(path, error);
    return error;
}

std::error_code remove_tree(const std::filesystem::path& path, const HeldFileWait&) {
    std::error_code error;
    std::filesystem::remove_all(path, error);  // never follows links
    return error;
}

#endif

}  // namespace kestrune::platform
