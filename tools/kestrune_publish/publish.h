// Turning a game build folder into a release: the manifest the launcher reads, and the files (or
// the archive) it downloads.
#pragma once

#include <ostream>

#include "command_line.h"

namespace kestrune {

// Checks the build, then writes the release into `options.output_dir` (absent or empty), the
// manifest last. Each file is copied and then hashed from its copy, on `options.jobs` threads; in
// --no-copy mode the build files are hashed where they are and `uploads` receives one line per
// file: its source path, a tab, its address. Throws std::runtime_error with a readable message;
// the output folder is then left as it was found, so the same command can simply be run again.
void publish(const PublishOptions& options, std::ostream& uploads);

}  // namespace kestrune
