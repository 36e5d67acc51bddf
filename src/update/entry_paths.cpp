// Refusing a file-by-file release that no run can satisfy: two entries for one file, an entry in
// the place of the local version record, or an entry where another entry's download lands. Each
// would end every run "up to date" with a file on disk that the next check finds wrong.
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "foundation/settings.h"
#include "platform/path_rules.h"
#include "transfer/download.h"
#include "update/manifest.h"

namespace kestrune {

namespace {

// The file an entry names inside the game folder; nullopt for entries without a usable path, which
// fail later with their own message, in the release's order.
std::optional<std::filesystem::path> entry_target(const Json& entry, const std::filesystem::path& game_dir) {
    if (!entry.is_object()) return std::nullopt;
    const auto path = entry.find("path");
    if (path == entry.end() || !path->is_string()) return std::nullopt;
    const auto& text = path->get_ref<const std::string&>();
    if (!path_is_contained(game_dir, text)) return std::nullopt;
    return join_relative(game_dir, text);
}

const std::string& path_text(const Json& entry) { return entry.find("path")->get_ref<const std::string&>(); }

}  // namespace

void require_distinct_entry_paths(const Json& manifest) {
    // An archive release installs its archive alone; its other entries are never written.
    if (has_zip_package(manifest)) return;
    const auto game_dir = get_game_dir();
    const std::string record = platform::path_key(get_local_version_file());
    const Json& files = manifest_files(manifest);
    const auto key_of = [&](std::size_t index) { return platform::path_key(*entry_target(files[index], game_dir)); };
    // Only the keys' hashes are held, with the entry that gave each, so that a release of many files
    // costs a few bytes an entry here; the keys themselves are compared when two hashes meet.
    const std::hash<std::string> hash;
    std::unordered_multimap<std::size_t, std::size_t> seen;      // hash of a key -> index of its entry
    std::vector<std::pair<std::size_t, std::size_t>> downloads;  // hash of "<path>.download"'s key, index
    seen.reserve(files.size());
    downloads.reserve(files.size());
    for (std::size_t index = 0; index < files.size(); ++index) {
        const auto target = entry_target(files[index], game_dir);
        if (!target) continue;
        const std::string& text = path_text(files[index]);
        const std::string key = platform::path_key(*target);
        if (key == record)
            throw std::runtime_error("The release manifest lists \"" + text +
                                     "\", the launcher's own version record, as a game file");
        const std::size_t key_hash = hash(key);
        const auto [same, end] = seen.equal_range(key_hash);
        for (auto first = same; first != end; ++first) {
            if (key_of(first->second) != key) continue;
            const std::string& first_text = path_text(files[first->second]);
            const std::string also = first_text == text ? "" : " (first as \"" + first_text + "\")";
            throw std::runtime_error("The release manifest lists the file \"" + text + "\" twice" + also);
        }
        seen.emplace(key_hash, index);
        downloads.emplace_back(hash(platform::path_key(temporary_download_path(*target))), index);
    }
    // A file there would be overwritten by the other's transfer between its digest check and its rename.
    for (const auto& [download_hash, downloaded] : downloads) {
        const auto [clash, end] = seen.equal_range(download_hash);
        for (auto other = clash; other != end; ++other)
            if (key_of(other->second) ==
                platform::path_key(temporary_download_path(*entry_target(files[downloaded], game_dir))))
                throw std::runtime_error("The release manifest lists \"" + path_text(files[other->second]) +
                                         "\", where the launcher downloads \"" + path_text(files[downloaded]) +
                                         "\" before moving it into place, as a game file");
    }
}

}  // namespace kestrune
