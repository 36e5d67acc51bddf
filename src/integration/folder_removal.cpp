/*
 * Deletes folder trees from the leaves up, entry by entry, so that an error can name the exact
 * entry and chosen paths can be spared. remove_tree_keeping descends only into folders that hold a
 * kept path and hands everything else it may delete to remove_tree. launcher_data_paths supplies
 * files and folders but leaves `trees` empty for its caller to fill.
 */
#include "integration/folder_removal.h"

#include <algorithm>

#include "foundation/locations.h"
#include "integration/game_profile.h"
#include "platform/path_rules.h"
#include "transfer/file_errors.h"

namespace kestrune {

namespace {
// Listed before anything is removed, so the listing never runs over entries being deleted.
std::vector<std::filesystem::path> entries_of(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> entries;
    std::error_code error;
    // A failed step also ends the loop, so the error is checked afterwards and a partial list is
    // not used.
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        entries.push_back(it->path());
    if (error) throw_file_error("Cannot remove", folder, error);
    return entries;
}
}  // namespace

KeptPaths launcher_data_paths() {
    KeptPaths kept;
    kept.files.push_back(platform::resolved(locations().config_file));
    kept.folders.push_back(platform::resolved(locations().config_dir));
    try {
        kept.files.push_back(platform::resolved(game_profile_file()));
        kept.folders.push_back(platform::resolved(game_profile_folder()));
    } catch (const std::exception&) {
        // No profile folder can be named, so there is no profile to spare.
    }
    return kept;
}

// Here the kept path must lie within `path`; in_tree in remove_tree_keeping asks the reverse.
bool holds_kept_path(const std::filesystem::path& path, const KeptPaths& kept) {
    const auto inside = [&](const std::filesystem::path& candidate) { return platform::path_within(candidate, path); };
    return std::ranges::any_of(kept.files, inside) || std::ranges::any_of(kept.folders, inside) ||
           std::ranges::any_of(kept.trees, inside);
}

void remove_tree(const std::filesystem::path& path) {
    std::error_code error;
    // symlink_status describes a link itself, so a link to a folder is not listed and only the
    // link goes.
    const auto status = std::filesystem::symlink_status(path, error);
    // Tested before the error, which may also be set for a missing path.
    if (status.type() == std::filesystem::file_type::not_found) return;
    if (error) throw_file_error("Cannot remove", path, error);
    if (std::filesystem::is_directory(status)) {
        for (const auto& entry : entries_of(path)) remove_tree(entry);
    }
    if (!std::filesystem::remove(path, error) && error) throw_file_error("Cannot remove", path, error);
}

void remove_tree_keeping(const std::filesystem::path& path, const KeptPaths& kept) {
    const auto same = [&](const std::filesystem::path& candidate) { return platform::same_path(candidate, path); };
    const auto in_tree = [&](const std::filesystem::path& tree) { return platform::path_within(path, tree); };
    if (std::ranges::any_of(kept.files, same) || std::ranges::any_of(kept.trees, in_tree)) return;
    std::error_code error;
    // A failed status query counts as not a folder; remove_tree then repeats the query and reports
    // the error.
    if (!std::filesystem::is_directory(std::filesystem::symlink_status(path, error)) || !holds_kept_path(path, kept)) {
        remove_tree(path);
        return;
    }
    // The folder itself stays. With a/b/c.txt kept, removing a deletes a/x whole but leaves a and
    // a/b.
    for (const auto& entry : entries_of(path)) remove_tree_keeping(entry, kept);
}

}  // namespace kestrune
