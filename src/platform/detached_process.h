// Starting a program that outlives the launcher: its own working folder and environment, no
// handle kept, never waited for.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/process_environment.h"

namespace kestrune::platform {

// What follows the program's name on its command line (UTF-8).
struct ProgramArguments {
    // Each one argument; on Windows quoted where it needs it (spaces, tabs, quotes).
    std::vector<std::string> quoted;
    // When not empty, one last argument written as it is, unquoted, even with spaces: an NSIS
    // installer takes everything after "/D=" as its folder and refuses quotes there.
    std::string verbatim_last;
};

// Starts `program` with `arguments` in `working_dir` with exactly `environment`. Returns once the
// program runs; throws std::runtime_error "Cannot start <program>: <system's reason>" when it cannot
// be started (missing, not executable, not a program, bad working folder).
// Linux: the program runs in a session of its own and is not our child, so it leaves no zombie.
void start_detached_process(const std::filesystem::path& program, const std::filesystem::path& working_dir,
                            const Environment& environment, const ProgramArguments& arguments = {});

// Linux: gives the owner the execute right on a regular file, since downloads and extraction make
// plain files. A failure is left for the start to report. Windows: nothing to do.
void allow_owner_to_execute(const std::filesystem::path& file);

}  // namespace kestrune::platform
