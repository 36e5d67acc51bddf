// Removing folder trees with errors that name the entry at fault, and sparing the launcher's own
// settings file, the game profile and the launcher's program folder when they lie inside a tree
// being removed.
#pragma once

#include <filesystem>
#include <vector>

namespace kestrune {

// Paths no removal of game files may take. Files stay; folders stay, though the rest of what
// they hold goes when the tree being removed holds them; trees stay whole, with all they hold.
struct KeptPaths {
    std::vector<std::filesystem::path> files;
    std::vector<std::filesystem::path> folders;
    std::vector<std::filesystem::path> trees;
};

// CONFIG_FILE and the game profile; CONFIG_DIR and the profile folder. Links resolved.
KeptPaths launcher_data_paths();

// Whether `path` is one of the kept paths or holds one.
bool holds_kept_path(const std::filesystem::path& path, const KeptPaths& kept);

// Removes `path` with everything in it; a link is removed, never followed; a missing path is fine.
// Throws std::runtime_error "Cannot remove <entry>: <reason>" at the first entry that resists;
// what was removed before stays removed.
void remove_tree(const std::filesystem::path& path);

// As remove_tree, but every kept path and the folders leading to it stay; nothing inside a kept
// tree is removed.
void remove_tree_keeping(const std::filesystem::path& path, const KeptPaths& kept);


}  // namespace kestrune
