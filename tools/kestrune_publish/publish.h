// Turning a game build folder into a release: the manifest the launcher reads, and the files (or
// the archive) it downloads.
#pragma once

#include <filesystem>
#include <ostream>
#include <string>

#include "command_line.h"
#include "minisign_secret_key.h"

namespace kestrune {

// Where a release written into `output_dir` holds the file served at release path `path` (a build
// file, a chunk index or the archive): below its files/ folder.
std::filesystem::path published_file(const std::filesystem::path& output_dir, const std::string& path);

// Checks the build, then writes the release into `options.output_dir` (absent or empty), the
// manifest last. Each file is copied and then hashed from its copy, on `options.jobs` threads; a
// file-by-file release also gets the chunk index of each large file beside its copy, named in the
// file's manifest entry. In --no-copy mode the build files are hashed (and cut) where they are,
// only the indexes are written below files/, and `uploads` receives one line per file and per
// index: its source path, a tab, its address. With `release_key`, version.json.minisig, the
// manifest's signature dated now, is written just before the manifest. Throws std::runtime_error
// with a readable message; the output folder is then left as it was found, so the same command can
// simply be run again.
void publish(const PublishOptions& options, const MinisignSecretKey* release_key, std::ostream& uploads);

}  // namespace kestrune
