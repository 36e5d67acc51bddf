/*
 * Works out how many bytes an update still has to write and tells whether the disk can take them
 * with a margin to spare. Counts start from declared sizes, less what partial downloads already
 * hold; an archive also counts what it unpacks beyond the old game's files. Both room_for, which
 * answers yes or no, and require_room, which throws a translated message, decide through
 * free_when_short. A size or free space that is unknown never blocks an update.
 */
#include "update/disk_room.h"

#include <algorithm>
#include <stdexcept>
#include <system_error>

#include "foundation/byte_units.h"
#include "foundation/catalogue.h"
#include "platform/disk_space.h"
#include "platform/paths.h"
#include "transfer/download.h"
#include "update/archive.h"
#include "update/release_sizes.h"
#include "foundation/settings.h"

namespace kestrune {

namespace {
constexpr std::uint64_t least_margin = 64ull << 20;
}  // namespace

std::uint64_t bytes_still_to_write(const std::filesystem::path& target, std::optional<std::uint64_t> size) {
    if (!size) return 0;
    std::error_code error;
    const auto partial = std::filesystem::file_size(temporary_download_path(target), error);
    if (error) return *size;
    // With 100 bytes declared and 30 on disk, 70 remain; a partial file larger than declared gives
    // 0, where the unsigned subtraction would wrap.
    return *size > partial ? *size - partial : 0;
}

std::uint64_t bytes_to_fetch(const std::vector<ReleaseEntry>& entries) {
    std::uint64_t total = 0;
    for (const auto& entry : entries)
        if (entry.target) total += bytes_still_to_write(*entry.target, entry.size);
    return total;
}

std::uint64_t bytes_to_fetch(const std::vector<ReleaseEntry>& entries, const std::vector<bool>& valid) {
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < valid.size() && i < entries.size(); ++i)
        if (!valid[i] && entries[i].target) total += bytes_still_to_write(*entries[i].target, entries[i].size);
    return total;
}

// A 3 GB archive with 1 GB fetched, unpacking to 5 GB over a 4 GB game, needs 2 + 1 = 3 GB.
std::uint64_t archive_release_bytes(const Json& entry) {
    const auto archive = get_downloads_dir() / path_from_utf8(zip_archive_file_name(required_string(entry, "path")));
    const std::uint64_t download = bytes_still_to_write(archive, declared_size(entry));
    const auto unpacked = declared_unpacked_size(entry);
    return download + (unpacked ? bytes_beyond_old_game(*unpacked, get_game_dir()) : 0);
}

std::uint64_t bytes_beyond_old_game(std::uint64_t unpacked, const std::filesystem::path& game_dir) {
    if (unpacked == 0) return 0;
    const std::uint64_t freed = bytes_in_folder(game_dir);
    return unpacked > freed ? unpacked - freed : 0;
}

std::uint64_t bytes_in_folder(const std::filesystem::path& folder) {
    std::uint64_t total = 0;
    std::error_code error;
    // Neither links to folders nor links to files are followed: only what lies here is freed.
    for (std::filesystem::recursive_directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        // Kept apart from `error`, which ends the loop: an entry that cannot be examined is
        // skipped and the walk goes on.
        std::error_code ignored;
        if (it->is_symlink(ignored) || !it->is_regular_file(ignored)) continue;
        const auto size = it->file_size(ignored);
        if (!ignored) total += size;
    }
    // A walk cut short returns the sum so far, so less counts as freed and more room is asked for.
    return total;
}

// The hundredth takes over above 6400 MiB: 1 GiB gets a margin of 64 MiB, 10 GiB about 102 MiB.
std::uint64_t room_margin(std::uint64_t bytes) { return std::max(least_margin, bytes / 100); }

namespace {
std::optional<std::uint64_t> free_when_short(std::uint64_t bytes, const std::filesystem::path& game_dir) {
    // Nothing to write passes even on a full disk, without asking for the margin.
    if (bytes == 0) return std::nullopt;
    const auto free = platform::free_space_for_user(game_dir);
    if (!free || bytes + room_margin(bytes) <= *free) return std::nullopt;
    return free;
}
}  // namespace

bool room_for(std::uint64_t bytes, const std::filesystem::path& game_dir) {
    return !free_when_short(bytes, game_dir);
}

// Space is measured at `game_dir`; `install_dir` only names the folder in the message.
void require_room(std::uint64_t bytes, const std::filesystem::path& install_dir, const std::filesystem::path& game_dir,
                  std::string_view language) {
    const auto free = free_when_short(bytes, game_dir);
    if (!free) return;
    throw std::runtime_error(tr_lang(language, "not_enough_space",
                                     {{"folder", path_to_utf8(install_dir)},
                                      {"needed", format_bytes(bytes + room_margin(bytes), language)},
                                      {"free", format_bytes(*free, language)}}));
}

std::string disk_full_text(const std::filesystem::path& install_dir, std::string_view language) {
    return tr_lang(language, "disk_full", {{"folder", path_to_utf8(install_dir)}});
}

}  // namespace kestrune
