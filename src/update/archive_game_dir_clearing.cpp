// Emptying the game folder before an archive is extracted into it.
#include <stdexcept>
#include <system_error>
#include <vector>

#include "foundation/settings.h"
#include "platform/file_removal.h"
#include "platform/path_rules.h"
#include "platform/paths.h"
#include "transfer/file_errors.h"
#include "update/archive.h"

namespace kestrune {

void clear_game_dir_for_zip_update(const std::filesystem::path& program_dir) {
    const auto game_dir = get_game_dir();
    const auto program = program_dir.empty() ? program_dir : platform::resolved(program_dir);
    if (!program.empty() && platform::path_within(platform::resolved(game_dir), program))
        throw std::runtime_error("The game folder " + path_to_utf8(game_dir) + " lies in the launcher's own folder (" +
                                 path_to_utf8(program_dir) +
                                 "): it is not emptied. Choose another installation folder.");
    create_folders(game_dir);

    // Listed whole first: removing entries while a directory is being read is unspecified.
    std::vector<std::filesystem::path> entries;
    std::error_code error;
    for (std::filesystem::directory_iterator it(game_dir, error), end; !error && it != end; it.increment(error))
        entries.push_back(it->path());
    if (error) throw_file_error("Cannot list the folder", game_dir, error);

    for (const auto& entry : entries) {
        // The launcher's own folder below the game folder stays whole.
        if (!program.empty() && platform::path_within(program, platform::resolved(entry))) continue;
        // A link is removed as a link, even one to a folder, and whatever it points to stays
        // untouched. Left in place, a link to a folder would let extraction write through it. A file
        // that a scanner holds for a moment is waited for; one still in use or without permission
        // stays, and the extraction reports it if the archive needs it.
        platform::remove_tree(entry);
    }
}

}  // namespace kestrune
