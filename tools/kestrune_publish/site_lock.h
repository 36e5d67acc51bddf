// One run of kestrune-publish --into per site root at a time, also from several machines that share
// the site folder (sshfs, NFS, SMB): a second run would remove the first one's half-written release
// under it, prune a release the first is about to serve, or pair one run's signature with the
// other's manifest.
#pragma once

#include <filesystem>

namespace kestrune {

// The lock, a folder in the site root while a run holds it.
inline constexpr const char* site_lock_name = ".kestrune-publish.lock";

// SITE_ROOT/.kestrune-publish.lock, made by one mkdir, which the shared folder's server decides
// (a file lock over sshfs is each machine's own), holding the file `holder`: the host, process id
// and start time of the run. Held while the object lives, removed with it.
//
// A lock left by a run that was killed on this same host, whose process no longer runs, is taken
// over. Any other lock is never removed: whether a run on another machine still works cannot be
// told from here, so the message names the holder and the folder to remove by hand once that run
// is known to have ended.
class SiteLock {
public:
    // Takes the lock, or throws std::runtime_error at once, naming SITE_ROOT/.kestrune-publish.lock
    // and its holder, when another run holds it: it never waits.
    explicit SiteLock(const std::filesystem::path& site_root);
    ~SiteLock();
    SiteLock(const SiteLock&) = delete;
    SiteLock& operator=(const SiteLock&) = delete;

private:
    std::filesystem::path folder_;
};

}  // namespace kestrune
