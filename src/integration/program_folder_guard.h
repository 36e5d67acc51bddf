// Keeps the game's folder apart from the launcher's own program folder (the running executable's
// folder), so that nothing done to the game's folder, moving, clearing or uninstalling it, can take
// the launcher's files along.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/user_folders.h"

namespace kestrune {

// How a folder stands to the program folder: links resolved, compared as the platform compares
// paths (letter case ignored on Windows). An empty program folder (unknown) overlaps nothing.
enum class ProgramFolderOverlap { none, same, holds, inside };
ProgramFolderOverlap program_folder_overlap(const std::filesystem::path& folder,
                                            const std::filesystem::path& program_dir);

// What the player is told, in `language` ("fr" or "en"), about `folder`, which overlaps
// `program_dir` as `overlap` says (not none).
std::string program_folder_message(std::string_view language, const std::filesystem::path& folder,
                                   const std::filesystem::path& program_dir, ProgramFolderOverlap overlap);

// That message when `folder` is, holds or lies in the program folder: such a folder is refused as
// the game's folder. Nothing when they are apart.
std::optional<std::string> program_folder_refusal(
    std::string_view language, const std::filesystem::path& folder,
    const std::filesystem::path& program_dir = platform::executable_dir());

}  // namespace kestrune
