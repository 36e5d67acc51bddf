// The room a run needs on the game folder's disk, checked before anything is fetched, and what the
// player reads when that room is missing or runs out during the run anyway.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "update/manifest.h"
#include "update/release_entries.h"

namespace kestrune {

// What a download of `target` still has to write: its announced size less what the partial
// "<target>.download" already holds, whatever that is. 0 without an announced size: nothing is known
// before the answer comes, and a disk that fills then is told by the writes themselves.
std::uint64_t bytes_still_to_write(const std::filesystem::path& target, std::optional<std::uint64_t> size);

// What fetching `entries` writes on their disk (bytes_still_to_write of each): every entry, or,
// given `valid` (the results of their check, in list order), those found invalid among the first
// valid.size().
std::uint64_t bytes_to_fetch(const std::vector<ReleaseEntry>& entries);
std::uint64_t bytes_to_fetch(const std::vector<ReleaseEntry>& entries, const std::vector<bool>& valid);

// What installing the archive `entry` writes before the old game goes: the rest of the archive's
// download, and its members' announced `unpacked_size` less the old game's files that the extraction
// clears.
std::uint64_t archive_release_bytes(const Json& entry);

// What extracting `unpacked` bytes into `game_dir` adds to its disk once the old game there is cleared.
std::uint64_t bytes_beyond_old_game(std::uint64_t unpacked, const std::filesystem::path& game_dir);

// The bytes of the files below `folder`, links not followed: what emptying it frees.
std::uint64_t bytes_in_folder(const std::filesystem::path& folder);

// What is asked beyond the bytes a run writes: 64 MiB, or 1 % of them when that is more, so that the
// player's system is not left without a byte to spare (Windows itself needs room to work).
std::uint64_t room_margin(std::uint64_t bytes);

// Whether `bytes` and their margin fit in the room the player has on the disk of `game_dir`. True when
// nothing is to be written or the system cannot tell the room.
bool room_for(std::uint64_t bytes, const std::filesystem::path& game_dir);

// Throws std::runtime_error with `not_enough_space` in `language` (the installation folder, the bytes
// needed with their margin, the bytes free) when room_for is false.
void require_room(std::uint64_t bytes, const std::filesystem::path& install_dir, const std::filesystem::path& game_dir,
                  std::string_view language);

// `disk_full` in `language`, naming the installation folder: what a run that filled the disk shows.
std::string disk_full_text(const std::filesystem::path& install_dir, std::string_view language);

}  // namespace kestrune
