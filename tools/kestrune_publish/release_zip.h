// Packing a build into the ZIP archive of an archive release.
#pragma once

#include <filesystem>
#include <vector>

#include "build_scan.h"

namespace kestrune {

// Writes a new archive at `archive` holding `files` in the given order, each deflated under its
// release path with the UTF-8 name flag, in ZIP64 form where sizes or counts need it. Member bytes
// are streamed from disk. Throws std::runtime_error naming the file or the archive; a failed
// archive is removed.
void write_release_zip(const std::vector<BuildFile>& files, const std::filesystem::path& archive);

}  // namespace kestrune
