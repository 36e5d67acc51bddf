// A disk of its own for the tests of free space and full disks. On Linux a tmpfs of 200 MiB mounted
// for the object's life in a temporary folder (which takes root); on Windows, under Wine, a folder on
// the small drive that scripts/test-windows maps (a tmpfs of the same size behind a drive letter,
// named by KESTRUNE_SMALL_DRIVE). Tests size what they write from the room they find.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "support/temp_dir.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

namespace kestrune::test {

class SmallDisk {
public:
    // Why no small disk can be had here, or nullopt once it is ready.
    std::optional<std::string> unavailable() const { return unavailable_; }
    const std::filesystem::path& folder() const { return folder_->path(); }

    // What the test itself sees free there, measured apart from the launcher's code.
    std::uint64_t free_bytes() const {
#ifdef _WIN32
        ULARGE_INTEGER available{};
        GetDiskFreeSpaceExW(folder().c_str(), &available, nullptr, nullptr);
        return available.QuadPart;
#else
        struct statvfs disk {};
        statvfs(folder().c_str(), &disk);
        return static_cast<std::uint64_t>(disk.f_bavail) * disk.f_frsize;
#endif
    }

    SmallDisk() {
#ifdef _WIN32
        const wchar_t* drive = _wgetenv(L"KESTRUNE_SMALL_DRIVE");
        if (drive == nullptr || !std::filesystem::is_directory(drive)) {
            unavailable_ = "KESTRUNE_SMALL_DRIVE names no drive (scripts/test-windows maps one)";
            return;
        }
        folder_ = std::make_unique<TempDir>(std::filesystem::path(drive));
#else
        mount_point_ = std::make_unique<TempDir>();
        if (::mount("kestrune-test", mount_point_->path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV,
                    "size=200m,mode=0755") != 0) {
            unavailable_ = std::string("cannot mount a tmpfs: ") + std::strerror(errno);
            return;
        }
        mounted_ = true;
        folder_ = std::make_unique<TempDir>(mount_point_->path());
#endif
    }
    ~SmallDisk() {
        folder_.reset();
#ifndef _WIN32
        if (mounted_) ::umount2(mount_point_->path().c_str(), MNT_DETACH);
#endif
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    // Skips the test when no small disk can be had and the user could not have one anyway (not root,
    // and not in CI, where it must run); fails it otherwise.
    static bool usable_or_skipped(const SmallDisk& disk) {
        if (!disk.unavailable()) return true;
        const char* ci = std::getenv("CI");
        const bool must_run = (ci && std::string(ci) == "true")
#ifndef _WIN32
                              || ::geteuid() == 0
#endif
            ;
        if (must_run) ADD_FAILURE() << *disk.unavailable();
        return false;
    }

private:
    std::optional<std::string> unavailable_;
    std::unique_ptr<TempDir> mount_point_;
    bool mounted_ = false;
    std::unique_ptr<TempDir> folder_;
};

}  // namespace kestrune::test
