#include "release_rules.h"

#include <QString>
#include <algorithm>
#include <map>
#include <stdexcept>

#include "platform/paths.h"
#include "release_chunk_index.h"
#include "update/chunk_index.h"
#include "update/manifest.h"

namespace kestrune {

namespace {

std::string with_slashes(std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

std::string case_folded(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toCaseFolded().toStdString();
}

// The launcher writes its local version record under this name at the top of the game folder, over
// any game file of that name; the file-by-file check would then find that file changed every time.
constexpr const char* local_version_record = "version_local.json";

// The path as the launcher will write it: "\" separates folders there too.
std::string launcher_path(const std::string& path) {
    return path_to_utf8(path_from_utf8(with_slashes(path)).lexically_normal());
}

}  // namespace

void check_release_paths(const std::filesystem::path& build_dir, const std::vector<BuildFile>& files) {
    struct Spelling {
        std::string path;
        bool is_folder;
    };
    // Folded form of every file and of every folder above one, with the first spelling met. A
    // folder and a file of the same name clash as well: the launcher's "\" can make them meet.
    std::map<std::string, Spelling> spellings;
    auto record = [&](const std::string& path, bool is_folder, const std::string& file) {
        const auto [found, inserted] = spellings.try_emplace(case_folded(path), Spelling{path, is_folder});
        if (!inserted && (found->second.path != path || found->second.is_folder != is_folder || !is_folder))
            throw std::runtime_error("'" + found->second.path + "' and '" + path + "' (in '" + file +
                                     "') name the same place on Windows, where letter case does not count");
    };
    for (const BuildFile& file : files) {
        if (!path_is_contained(build_dir, file.path))
            throw std::runtime_error(file.path + ": the path leaves the game folder once '\\' is read as a separator");
        const std::string path = with_slashes(file.path);
        if (case_folded(path) == local_version_record)
            throw std::runtime_error(file.path +
                                     ": the launcher keeps its own version record under this name in "
                                     "the game folder and would overwrite it; rename the file");
        for (std::size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1))
            record(path.substr(0, slash), true, file.path);
        record(path, false, file.path);
    }
}

void check_launch_file(const std::filesystem::path& build_dir, const std::vector<BuildFile>& files,
                       const std::string& launch) {
    if (!path_is_contained(build_dir, launch))
        throw std::runtime_error("The launch file " + launch + " lies outside the game folder");
    const std::string wanted = launcher_path(launch);
    const bool present = std::any_of(files.begin(), files.end(),
                                     [&](const BuildFile& file) { return launcher_path(file.path) == wanted; });
    if (!present)
        throw std::runtime_error("The build has no launch file " + launch +
                                 "; players could not start the game (name it with --launch)");
}

void check_file_by_file_manifest(const nlohmann::ordered_json& manifest) {
    if (!has_zip_package(manifest)) return;
    for (const auto& entry : manifest_files(manifest))
        if (is_zip_package(entry))
            throw std::runtime_error(entry.at("path").get<std::string>() +
                                     ": the launcher would take this file for the game's archive and install "
                                     "nothing else; publish with --archive, or rename it");
}

void check_chunk_index_names(const std::vector<BuildFile>& files) {
    std::map<std::string, const BuildFile*> by_folded_path;
    for (const BuildFile& file : files) by_folded_path.emplace(case_folded(with_slashes(file.path)), &file);
    for (const BuildFile& file : files) {
        if (!gets_chunk_index(file)) continue;
        const auto found = by_folded_path.find(case_folded(with_slashes(chunk_index_path(file.path))));
        if (found != by_folded_path.end())
            throw std::runtime_error("'" + found->second->path +
                                     "' takes the name of the chunk index published beside '" + file.path +
                                     "'; rename it, or publish with --archive");
    }
}

}  // namespace kestrune
