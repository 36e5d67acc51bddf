#include "update/archive.h"

#include <stdexcept>

#include "foundation/catalogue.h"
#include "foundation/settings.h"
#include "platform/paths.h"
#include "transfer/file_errors.h"
#include "transfer/hashing.h"
#include "transfer/resumable_download.h"
#include "update/disk_room.h"
#include "update/manifest.h"
#include "update/release_sizes.h"

namespace kestrune {

std::filesystem::path get_downloads_dir() { return get_install_dir() / "_downloads"; }

std::string zip_archive_file_name(std::string_view entry_path) {
    if (entry_path.size() >= 2 && entry_path[1] == ':' &&
        ((entry_path[0] >= 'A' && entry_path[0] <= 'Z') || (entry_path[0] >= 'a' && entry_path[0] <= 'z')))
        entry_path.remove_prefix(2);
    const auto last_separator = entry_path.find_last_of("/\\");
    if (last_separator != std::string_view::npos) entry_path.remove_prefix(last_separator + 1);
    // "." and ".." would name the downloads folder or the installation folder, not a file in it.
    if (entry_path.empty() || entry_path == "." || entry_path == "..") return "Kestrune.zip";
    return std::string(entry_path);
}

namespace {

// The archive already lies in the downloads folder whole, as a run that downloaded it and then met a
// full disk while extracting left it: it is not fetched again. The announced size, when there is
// one, spares hashing the archive of an older version kept under the same name.
bool archive_kept(const std::filesystem::path& archive, const nlohmann::ordered_json& entry, const std::string& sha256) {
    std::error_code error;
    const auto on_disk = std::filesystem::file_size(archive, error);
    if (error) return false;
    const auto announced = declared_size(entry);
    return (!announced || *announced == on_disk) && file_is_valid(archive, sha256);
}

}  // namespace

void install_zip_package(const nlohmann::ordered_json& entry) { install_zip_package(entry, get_launcher_language()); }

void install_zip_package(const nlohmann::ordered_json& entry, std::string_view language, const HttpOptions& options,
                         const ArchiveProgress& progress) {
    const auto path = required_string(entry, "path");
    const auto url = required_string(entry, "url");
    const auto sha256 = required_string(entry, "sha256");

    const auto downloads_dir = get_downloads_dir();
    create_folders(downloads_dir);
    const auto archive = downloads_dir / path_from_utf8(zip_archive_file_name(path));
    // Otherwise it goes on from what an earlier run left of the same archive, hashed as it streams.
    const bool valid = archive_kept(archive, entry, sha256) ||
                       download_resumable(url, archive, sha256, options, progress.download, progress.kept);
    if (progress.checking) progress.checking();
    // The game folder is untouched up to here; a bad archive stays in the downloads folder.
    if (!valid) throw std::runtime_error(tr_lang(language, "invalid_file", {{"file", path}}));

    // Whatever reading can show is found before the old game is removed; only writing's own
    // failures (a full disk, a file in use) can still leave the folder part-filled.
    const auto game_dir = get_game_dir();
    check_zip_extracts(archive, game_dir);
    // The members' true sizes: a release that announced none, or too little, still keeps its old game.
    require_room(bytes_beyond_old_game(zip_unpacked_size(archive), game_dir), get_install_dir(), game_dir, language);
    clear_game_dir_for_zip_update();
    safe_extract_zip(archive, game_dir, progress.extracted);
}

}  // namespace kestrune
