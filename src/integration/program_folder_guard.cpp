/*
 * Classifies how a folder overlaps the launcher's program folder and words the refusal for the
 * player. program_folder_refusal joins the two steps for callers that reject every overlap; the
 * separate functions serve a caller that treats the kinds of overlap differently, as uninstalling
 * does.
 */
#include "integration/program_folder_guard.h"

#include "integration/folder_removal.h"
#include "platform/path_rules.h"
#include "platform/paths.h"

namespace kestrune {

ProgramFolderOverlap program_folder_overlap(const std::filesystem::path& folder,
                                            const std::filesystem::path& program_dir) {
    // An unknown program folder is answered before any path is resolved.
    if (program_dir.empty()) return ProgramFolderOverlap::none;
    const auto game = platform::resolved(folder);
    const auto program = platform::resolved(program_dir);
    // Equality is settled first, so the two containment tests only see different folders. With the
    // program in /opt/k, the folder /opt gives holds and /opt/k/game gives inside.
    if (platform::same_path(game, program)) return ProgramFolderOverlap::same;
    if (platform::path_within(program, game)) return ProgramFolderOverlap::holds;
    if (platform::path_within(game, program)) return ProgramFolderOverlap::inside;
    return ProgramFolderOverlap::none;
}

// Any language other than "fr" gets English. The last return of each language takes whatever is
// neither same nor holds, so passing none would wrongly read as inside; callers rule none out
// first.
std::string program_folder_message(std::string_view language, const std::filesystem::path& folder,
                                   const std::filesystem::path& program_dir, ProgramFolderOverlap overlap) {
    // Short: it shows in a dialog of fixed size, sometimes under another line.
    const std::string game = path_to_utf8(folder);
    // Left out of the "same" sentences, where the folder already named is the program folder
    // itself.
    const std::string program = " (" + path_to_utf8(program_dir) + ")";
    if (language == "fr") {
        const std::string reason = " : le jeu doit avoir un dossier à part.";
        if (overlap == ProgramFolderOverlap::same) return game + " est le dossier du launcher" + reason;
        if (overlap == ProgramFolderOverlap::holds) return game + " contient le dossier du launcher" + program + reason;
        return game + " se trouve dans le dossier du launcher" + program + reason;
    }
    const std::string reason = ": the game needs a folder apart from it.";
    if (overlap == ProgramFolderOverlap::same) return game + " is the launcher's own folder" + reason;
    if (overlap == ProgramFolderOverlap::holds) return game + " holds the launcher's own folder" + program + reason;
    return game + " lies in the launcher's own folder" + program + reason;
}

std::optional<std::string> program_folder_refusal(std::string_view language, const std::filesystem::path& folder,
                                                  const std::filesystem::path& program_dir) {
    const auto overlap = program_folder_overlap(folder, program_dir);
    if (overlap == ProgramFolderOverlap::none) return std::nullopt;
    return program_folder_message(language, folder, program_dir, overlap);
}

}  // namespace kestrune
