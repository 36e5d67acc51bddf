// Refusing a file-by-file release that no run can satisfy: two entries for one file, an entry in
// the place of the local version record, or an entry where another entry's download lands. Each
// would end every run "up to date" with a file on disk that the next check finds wrong.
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

void require_distinct_entry_paths(const Json& manifest) {
    // An archive release installs its archive alone; its other entries are never written.
    if (has_zip_package(manifest)) return;
    const auto game_dir = get_game_dir();
    const std::string record = platform::path_key(get_local_version_file());
    std::unordered_map<std::string, std::string> seen;           // key -> the path as first listed
    std::vector<std::pair<std::string, std::string>> downloads;  // key of "<path>.download" -> path
    for (const auto& entry : manifest_files(manifest)) {
        // Entries without a usable path fail later with their own message, in the release's order.
        if (!entry.is_object()) continue;
        const auto path = entry.find("path");
        if (path == entry.end() || !path->is_string()) continue;
        const auto& text = path->get_ref<const std::string&>();
        if (!path_is_contained(game_dir, text)) continue;
        const auto target = join_relative(game_dir, text);
        const std::string key = platform::path_key(target);
        if (key == record)
            throw std::runtime_error("The release manifest lists \"" + text +
                                     "\", the launcher's own version record, as a game file");
        const auto [first, added] = seen.emplace(key, text);
        if (!added) {
            const std::string also = first->second == text ? "" : " (first as \"" + first->second + "\")";
            throw std::runtime_error("The release manifest lists the file \"" + text + "\" twice" + also);
        }
        downloads.emplace_back(platform::path_key(temporary_download_path(target)), text);
    }
    // A file there would be overwritten by the other's transfer between its digest check and its rename.
    for (const auto& [key, downloaded] : downloads)
        if (const auto clash = seen.find(key); clash != seen.end())
            throw std::runtime_error("The release manifest lists \"" + clash->second +
                                     "\", where the launcher downloads \"" + downloaded +
                                     "\" before moving it into place, as a game file");
}

}  // namespace kestrune
