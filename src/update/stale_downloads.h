// Removing the partial downloads that a run which has succeeded leaves no use for, so that what a
// cut download kept never piles up on the player's disk once the release it belonged to is gone.
#pragma once

#include <filesystem>
#include <vector>

#include "update/release_entries.h"

namespace kestrune {

// In the game folder and its sub-folders, after a file-by-file release was installed: every
// "X.download" that a resume record marks as the launcher's (X.download.resume beside it), and
// every one of a file the release lists (each listed file now stands in place), with their records.
// Files the release lists are never touched, whatever their names. Failures are ignored: a file in
// use is removed by a later run.
void remove_stale_partial_downloads(const std::filesystem::path& game_dir, const std::vector<ReleaseEntry>& entries);

// Every partial download and record in `folder` itself (the downloads folder, where only the
// archives of releases are fetched), after a run has succeeded.
void remove_partial_downloads_in(const std::filesystem::path& folder);

}  // namespace kestrune
