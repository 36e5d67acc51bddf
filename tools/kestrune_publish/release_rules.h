// What a release must satisfy before it is published, so that the launcher installs on any player's
// machine exactly the build that was published.
#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "build_scan.h"

namespace kestrune {

// Every check adds one readable line per fault it finds, so a build's faults are all listed in one
// run; throw_if_faults then refuses the build.
using Faults = std::vector<std::string>;

// Every path stays inside the game folder (the launcher's containment rule, with "\" read as a
// separator too) and is one that Windows can hold (windows_names.h); none takes the name of the
// launcher's version record; and no two paths name one place once the launcher has normalised them
// and letter case is set aside (Windows cannot hold both). Each fault names its paths.
void check_release_paths(const std::filesystem::path& build_dir, const std::vector<BuildFile>& files, Faults& faults);

// `launch` stays inside the game folder and is one of the build's files, letter for letter (a file
// that differs only in letter case is named in the fault).
void check_launch_file(const std::filesystem::path& build_dir, const std::vector<BuildFile>& files,
                       const std::string& launch, Faults& faults);

// A file-by-file manifest that the launcher would take for an archive release (a file whose name
// ends with .zip) is refused, since the launcher would install that one file as the whole game.
void check_file_by_file_manifest(const nlohmann::ordered_json& manifest, Faults& faults);

// No build file takes the name of the chunk index published beside a large file ("<path>.chunks",
// letter case aside): the index would overwrite it. Each fault names both.
void check_chunk_index_names(const std::vector<BuildFile>& files, Faults& faults);

// In a file-by-file release, no file or folder lies where the launcher downloads another file before
// renaming it ("<path>.download", letter case aside): it would be overwritten by that transfer, or
// keep the file from ever arriving. Each fault names both.
void check_download_names(const std::vector<BuildFile>& files, Faults& faults);

// In a file-by-file release, no file or folder lies where a launcher installer is published below
// files/ (`installer_paths`, letter case aside), nor does a chunk index. Each fault names both.
void check_launcher_installer_places(const std::vector<BuildFile>& files,
                                     const std::vector<std::string>& installer_paths, Faults& faults);

// Throws std::runtime_error listing `faults`, one a line, when there is any.
void throw_if_faults(const Faults& faults);

}  // namespace kestrune
