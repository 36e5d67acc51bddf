// Installing a release shipped as one ZIP archive: download, verify, empty the game folder, extract.
#pragma once

#include <filesystem>

#include <nlohmann/json.hpp>

#include "update/http_client.h"

namespace kestrune {

// Downloads the archive entry's `url` into the downloads folder, checks its `sha256`, clears the
// game folder and extracts the archive into it. Throws with a readable message.
void install_zip_package(const nlohmann::ordered_json& entry);

// Removes everything inside the game folder (links removed, never followed); keeps the folder.
void clear_game_dir_for_zip_update();

// Extracts every member of `archive` below `destination`, refusing any member whose name would
// land outside it ("Archive ZIP invalide : <name>"). Throws with a readable message.
void safe_extract_zip(const std::filesystem::path& archive, const std::filesystem::path& destination);

}  // namespace kestrune
