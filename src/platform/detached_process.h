// Starting a program that outlives the launcher: its own working folder and environment, no
// handle kept, never waited for.
#pragma once

#include <filesystem>

#include "platform/process_environment.h"

namespace kestrune::platform {

// Starts `program` without arguments in `working_dir` with exactly `environment`. Returns once the
// program runs; throws std::runtime_error "Cannot start <program>: <system's reason>" when it cannot
// be started (missing, not executable, not a program, bad working folder).
// Linux: the program runs in a session of its own and is not our child, so it leaves no zombie.
void start_detached_process(const std::filesystem::path& program, const std::filesystem::path& working_dir,
                            const Environment& environment);

// Linux: gives the owner the execute right on a regular file, since downloads and extraction make
// plain files. A failure is left for the start to report. Windows: nothing to do.
void allow_owner_to_execute(const std::filesystem::path& file);

}  // namespace kestrune::platform
