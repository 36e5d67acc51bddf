/*
 * Compares a published release with the digests listed for it on several threads, then moves good
 * copies in from a fresh release, one after another on the calling thread. The first pass leaves
 * one flag per listed file and the second reads the flags in order, so the result does not depend
 * on which thread finished first.
 */
#include "release_repair.h"

#include <set>
#include <stdexcept>
#include <utility>

#include "disk_flush.h"
#include "parallel_for.h"
#include "platform/paths.h"
#include "publish.h"
#include "transfer/hashing.h"
#include "update/chunk_index.h"
#include "update/manifest.h"

namespace kestrune {

namespace fs = std::filesystem;

std::vector<std::string> restore_release_files(const nlohmann::ordered_json& manifest,
                                               const std::vector<std::pair<std::string, std::string>>& more_files,
                                               const fs::path& release, const fs::path& fresh, unsigned jobs) {
    std::vector<std::pair<std::string, std::string>> listed;  // release path, digest
    for (const auto& entry : manifest_files(manifest)) {
        const std::string path = required_string(entry, "path");
        listed.emplace_back(path, required_string(entry, "sha256"));
        if (entry.contains("chunks"))
            listed.emplace_back(chunk_index_path(path), required_string(entry["chunks"], "sha256"));
    }
    listed.insert(listed.end(), more_files.begin(), more_files.end());
    // Not vector<bool>, whose elements share bytes: threads setting neighbouring flags would race.
    std::vector<char> broken(listed.size());
    parallel_for(listed.size(), jobs, [&](std::size_t i) {
        broken[i] = !file_is_valid(published_file(release, listed[i].first), listed[i].second);
    });

    std::vector<std::string> restored;
    // A set, so each folder is flushed once however many of its files were replaced. Restoring
    // files/data/a.pak adds files/data and files.
    std::set<fs::path> changed_folders;
    for (std::size_t i = 0; i < listed.size(); ++i) {
        if (!broken[i]) continue;
        const fs::path target = published_file(release, listed[i].first);
        std::error_code error;
        fs::create_directories(target.parent_path(), error);
        // The rename takes the file out of `fresh`, which is no longer a complete release
        // afterwards.
        if (!error) fs::rename(published_file(fresh, listed[i].first), target, error);
        if (error) throw std::runtime_error("Cannot restore " + path_to_utf8(target) + ": " + error.message());
        // A folder made again is a new entry of its own parent, up to the release.
        for (fs::path folder = target.parent_path(); folder != release && folder.has_relative_path();
             folder = folder.parent_path())
            changed_folders.insert(folder);
        restored.push_back(listed[i].first);
    }
    for (const fs::path& folder : changed_folders) flush_folder(folder);
    return restored;
}

}  // namespace kestrune
