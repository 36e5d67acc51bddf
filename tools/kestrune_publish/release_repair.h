// Restoring a release already published whose files no longer match its manifest: a power cut
// while they were written, or a file changed on the server since.
#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

namespace kestrune {

// Checks every file and chunk index that `manifest` lists, and every file of `more_files` (release
// path, digest: the launcher installers, which the manifest names by address), against its digest in
// the release at
// `release`, on up to `jobs` threads, and replaces each one that is missing or differs by its copy
// in `fresh`, a release of the same manifest just written on the same file system: one rename
// each, so a player downloading meanwhile gets the old bytes or the good ones. The replaced files'
// folders are flushed to the disk. Returns the release paths replaced, in list order. Throws
// std::runtime_error naming the file that cannot be read or replaced.
std::vector<std::string> restore_release_files(const nlohmann::ordered_json& manifest,
                                               const std::vector<std::pair<std::string, std::string>>& more_files,
                                               const std::filesystem::path& release, const std::filesystem::path& fresh,
                                               unsigned jobs);

}  // namespace kestrune
