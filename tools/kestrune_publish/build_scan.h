// Reading a game build folder as players will get it: every file with its path in the release.
// Links are followed only while they stay inside the build.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kestrune {

struct BuildFile {
    std::string path;              // relative to the build, "/" between folders, UTF-8: the manifest's `path`
    std::filesystem::path source;  // where its bytes are read (through any link)
    std::uintmax_t size = 0;
};

// Every file below `build_dir`, sorted by path (byte order). Throws std::runtime_error naming the
// offending entry for a link that points outside the build, nowhere, or back into its own folder,
// for anything that is neither a file nor a folder, and for a name that is not valid UTF-8.
std::vector<BuildFile> scan_build(const std::filesystem::path& build_dir);

}  // namespace kestrune
