/*
 * Hands the game its language through both the profile and an environment variable, then starts it
 * detached. A profile failure caught by the sync does not stop the launch, but a missing
 * executable does.
 */
#include "integration/game_launch.h"

#include <stdexcept>

#include "foundation/diagnostics.h"
#include "foundation/language.h"
#include "foundation/settings.h"
#include "integration/game_profile.h"
#include "platform/detached_process.h"
#include "platform/paths.h"
#include "platform/process_environment.h"
#include "update/manifest.h"

namespace kestrune {

void launch_game(const LauncherState& state, std::string_view launch_file) {
    // The profile first: it is updated even when the executable turns out to be missing.
    const std::string language = clean_language(state.current_language());
    sync_launcher_language_to_game_profile(language);

    auto environment = platform::current_environment();
    platform::set_variable(environment, "KESTRUNE_LANGUAGE", language);
    platform::remove_variable(environment, "KESTRUNE_DISPLAY_MODE");

    const auto game_dir = get_game_dir();
    const auto executable = contained_launch_path(game_dir, launch_file);
    std::error_code error;
    // A refused path and a missing file end in the same message; the refused one has no value, so
    // the plain joined path is named instead. A failed existence query counts as missing.
    if (!executable || !std::filesystem::exists(*executable, error))
        throw std::runtime_error(
            state.tr("missing_file", {{"file", path_to_utf8(executable.value_or(join_relative(game_dir, launch_file)))}}));

    diagnostics::game_starting(path_to_utf8(*executable), language);
    // Must precede the start, since Linux will not run a file without execute permission.
    platform::allow_owner_to_execute(*executable);
    platform::start_detached_process(*executable, get_game_dir(), environment);
}

}  // namespace kestrune
