// How much room the player has on a disk, and telling a write that failed because that room ran out
// from any other failure.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>

namespace kestrune::platform {

// The bytes the current user may still write on the disk that holds `folder`, or that will hold it:
// a folder that does not exist yet is measured at its nearest existing parent. On Windows the room
// left to this user (disk quotas included), on Linux what is left to a user that is not root.
// nullopt when the system cannot tell.
std::optional<std::uint64_t> free_space_for_user(const std::filesystem::path& folder);

// True for a write that failed because the disk, or the user's share of it, is full: ENOSPC and
// EDQUOT, and on Windows ERROR_DISK_FULL and ERROR_HANDLE_DISK_FULL as well.
bool is_disk_full(const std::error_code& error);

// A write that failed for want of room. what() holds the system's text about the file; whoever
// reports it to the player says instead, in the player's language, which disk is full.
class DiskFull : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace kestrune::platform
