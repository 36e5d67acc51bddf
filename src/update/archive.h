// Installing a release shipped as one ZIP archive: download, verify, check that it extracts, empty
// the game folder, extract.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "platform/user_folders.h"
#include "transfer/download.h"
#include "transfer/http_client.h"

namespace kestrune {

// What an archive installation tells as it goes; empty parts are not called.
struct ArchiveProgress {
    // The archive's bytes received so far and its announced length, from the thread that downloads.
    DownloadProgress download;
    // The archive is in; its digest and members are being checked.
    std::function<void()> checking;
    // Once each file member is written, its unpacked size: called from whichever of the extraction's
    // threads wrote it, possibly several at once and in any order, so it must be thread-safe and
    // quick (add to an atomic, say); the calls add up to the unpacked size of the file members.
    std::function<void(std::uint64_t bytes)> extracted;
    // What an earlier run left of the archive, which its download goes on from.
    KeptBytes kept;
};

// Downloads the archive entry's `url` into the downloads folder, checks its `sha256` and that every
// member reads back whole (check_zip_extracts), then clears the game folder and extracts the
// archive into it: an unusable archive never costs the installed game. Throws with a readable
// message; a digest mismatch reads `invalid_file` in `language` (the saved launcher language when
// not given).
void install_zip_package(const nlohmann::ordered_json& entry);
void install_zip_package(const nlohmann::ordered_json& entry, std::string_view language,
                         const HttpOptions& options = download_http_options(), const ArchiveProgress& progress = {});

// Removes everything inside the game folder (links removed, never followed); keeps the folder, and
// whatever is or holds the launcher's own folder `program_dir`. Refuses, removing nothing, a game
// folder that is or lies in `program_dir`: a setting saved before such folders were refused.
void clear_game_dir_for_zip_update(const std::filesystem::path& program_dir = platform::executable_dir());

// Extracts every member of `archive` below `destination`, on several threads, refusing any member
// whose name would land outside it ("Archive ZIP invalide : <name>"); `extracted` as in
// ArchiveProgress. Throws with a readable message, the first failing member's in the archive's
// order; the members before it are written, none after it.
void safe_extract_zip(const std::filesystem::path& archive, const std::filesystem::path& destination,
                      const std::function<void(std::uint64_t bytes)>& extracted = {});

// Reads every member of `archive` as safe_extract_zip would, on several threads, writing nothing:
// throws the same error for a file that is not a ZIP archive, an unsafe or repeated name, an
// encrypted or unsupported member, or damaged data (CRC-32 mismatch), the first in the archive's
// order.
void check_zip_extracts(const std::filesystem::path& archive, const std::filesystem::path& destination);

// The bytes of the archive's file members as its central directory declares them (what extracting
// it writes; the reader refuses a member longer than declared).
std::uint64_t zip_unpacked_size(const std::filesystem::path& archive);

// `_downloads` inside the installation folder, beside the game folder: clearing the game spares it.
std::filesystem::path get_downloads_dir();

// The file name under which an archive entry's `path` is kept in the downloads folder: its last
// component ("/" and "\" both separate, a drive prefix is dropped), or "Kestrune.zip" when that is
// empty, "." or "..".
std::string zip_archive_file_name(std::string_view entry_path);

}  // namespace kestrune
