#include "platform/disk_space.h"

#include <cerrno>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/statvfs.h>
#endif

namespace kestrune::platform {

namespace {

// The folder itself, or the nearest parent that exists: a game folder chosen on an empty disk is
// created only by the run.
std::filesystem::path existing_folder(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::path at = std::filesystem::absolute(folder, error);
    if (error) at = folder;
    while (!std::filesystem::exists(at, error) && at.has_relative_path()) at = at.parent_path();
    return at;
}

}  // namespace

std::optional<std::uint64_t> free_space_for_user(const std::filesystem::path& folder) {
    const auto at = existing_folder(folder);
#ifdef _WIN32
    ULARGE_INTEGER available{};
    if (!GetDiskFreeSpaceExW(at.c_str(), &available, nullptr, nullptr)) return std::nullopt;
    return available.QuadPart;
#else
    struct statvfs disk {};
    if (::statvfs(at.c_str(), &disk) != 0) return std::nullopt;
    return static_cast<std::uint64_t>(disk.f_bavail) * disk.f_frsize;
#endif
}

bool is_disk_full(const std::error_code& error) {
    if (!error) return false;
#ifdef _WIN32
    if (error.category() == std::system_category())
        return error.value() == ERROR_DISK_FULL || error.value() == ERROR_HANDLE_DISK_FULL;
    return error.value() == ENOSPC && error.category() == std::generic_category();
#else
    // Both categories carry errno values here; EDQUOT is the user's share of the disk running out.
    if (error.category() != std::generic_category() && error.category() != std::system_category()) return false;
    return error.value() == ENOSPC || error.value() == EDQUOT;
#endif
}

}  // namespace kestrune::platform
