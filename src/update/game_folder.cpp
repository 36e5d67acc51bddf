#include "update/game_folder.h"

#include <filesystem>

#include "foundation/settings.h"
#include "platform/paths.h"

namespace kestrune {

void create_game_dir(const LauncherState& state) {
    const std::filesystem::path folder = get_game_dir();
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    // create_directories reports no error for a path that exists as a file.
    if (!error && !std::filesystem::is_directory(folder, error) && !error)
        error = std::make_error_code(std::errc::not_a_directory);
    if (error)
        throw GameFolderUnavailable(
            state.tr("game_dir_error", {{"folder", path_to_utf8(folder)}, {"error", error.message()}}));
}

}  // namespace kestrune
