// One run of kestrune-publish --into per site root at a time: a second run would remove the first
// one's half-written release under it, or prune a release the first is about to serve.
#pragma once

#include <cstdint>
#include <filesystem>

namespace kestrune {

// The lock file, kept in the site root between runs: removing it while a run waits to open it would
// let two runs each hold a lock of their own.
inline constexpr const char* site_lock_name = ".kestrune-publish.lock";

// An advisory lock on SITE_ROOT/.kestrune-publish.lock (flock on Linux, LockFileEx on Windows),
// held while the object lives. The system drops it when the process ends, also when it is killed,
// so a stopped run never leaves the site locked.
class SiteLock {
public:
    // Creates the lock file when absent and takes the lock, or throws std::runtime_error naming the
    // file at once when another run holds it: it never waits.
    explicit SiteLock(const std::filesystem::path& site_root);
    ~SiteLock();
    SiteLock(const SiteLock&) = delete;
    SiteLock& operator=(const SiteLock&) = delete;

private:
    std::intptr_t handle_;  // the file descriptor, or the Windows file handle
};

}  // namespace kestrune
