#include "release_rules.h"

#include <QString>
#include <algorithm>
#include <map>
#include <set>
#include <stdexcept>

#include "platform/paths.h"
#include "release_chunk_index.h"
#include "transfer/download.h"
#include "update/chunk_index.h"
#include "update/manifest.h"
#include "windows_names.h"

namespace kestrune {

namespace {

std::string case_folded(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toCaseFolded().toStdString();
}

// The launcher writes its local version record under this name at the top of the game folder, over
// any game file of that name; the file-by-file check would then find that file changed every time.
constexpr const char* local_version_record = "version_local.json";

// The path as the launcher writes it below its game folder, by its own rule ("\" separates folders
// too, "." and ".." are resolved), with "/" between folders.
std::string launcher_path(const std::string& path) {
    return path_to_utf8(std::filesystem::path(join_relative({}, path).generic_u8string()));
}

// What Windows takes for one place: the launcher's path with letter case folded.
std::string place_key(const std::string& path) { return case_folded(launcher_path(path)); }

}  // namespace

void check_release_paths(const std::filesystem::path& build_dir, const std::vector<BuildFile>& files, Faults& faults) {
    struct Place {
        std::string spelling;  // the launcher's path of the file or folder, as first met
        bool is_folder;
        const BuildFile* file;  // the file it was met in
    };
    // Every file and every folder above one, by place key. A folder and a file of the same name
    // clash as well: the launcher's "\" can make them meet.
    std::map<std::string, Place> places;
    std::set<std::string> reported;
    auto record = [&](const std::string& spelling, bool is_folder, const BuildFile& file) {
        const auto [found, inserted] = places.try_emplace(case_folded(spelling), Place{spelling, is_folder, &file});
        const Place& first = found->second;
        if (inserted || (first.spelling == spelling && first.is_folder && is_folder)) return;
        // One line per clashing pair: a folder met again in each of its files says it once.
        if (!reported.insert(first.spelling + '\n' + spelling + '\n' + (first.is_folder ? "" : file.path)).second)
            return;
        if (first.spelling != spelling)
            faults.push_back("'" + first.spelling + "' and '" + spelling + "' (in '" + file.path +
                             "') name the same place on Windows, where letter case does not count");
        else
            faults.push_back("'" + first.file->path + "' and '" + file.path + "' both name '" + spelling +
                             "' once the launcher reads '\\' as a separator and resolves '.' and '..'");
    };
    for (const BuildFile& file : files) {
        if (!path_is_contained(build_dir, file.path)) {
            faults.push_back(file.path + ": the path leaves the game folder once '\\' is read as a separator");
            continue;
        }
        const std::string path = launcher_path(file.path);
        if (const std::string problem = windows_path_problem(path); !problem.empty())
            faults.push_back(file.path + ": " + problem + "; no player on Windows could install it");
        if (case_folded(path) == local_version_record)
            faults.push_back(file.path +
                             ": the launcher keeps its own version record under this name in "
                             "the game folder and would overwrite it; rename the file");
        for (std::size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1))
            record(path.substr(0, slash), true, file);
        record(path, false, file);
    }
}

void check_launch_file(const std::filesystem::path& build_dir, const std::vector<BuildFile>& files,
                       const std::string& launch, Faults& faults) {
    if (!path_is_contained(build_dir, launch)) {
        faults.push_back("The launch file " + launch + " lies outside the game folder");
        return;
    }
    const std::string wanted = launcher_path(launch);
    const bool present = std::any_of(files.begin(), files.end(),
                                     [&](const BuildFile& file) { return launcher_path(file.path) == wanted; });
    if (present) return;
    // The launcher compares the launch path letter for letter with the files it installed.
    const auto other_case = std::find_if(files.begin(), files.end(), [&](const BuildFile& file) {
        return case_folded(launcher_path(file.path)) == case_folded(wanted);
    });
    if (other_case != files.end())
        faults.push_back("The build has no launch file " + launch + " but " + other_case->path +
                         ", which differs only in letter case; name it exactly with --launch " + other_case->path);
    else
        faults.push_back("The build has no launch file " + launch +
                         "; players could not start the game (name it with --launch)");
}

void check_file_by_file_manifest(const nlohmann::ordered_json& manifest, Faults& faults) {
    if (!has_zip_package(manifest)) return;
    for (const auto& entry : manifest_files(manifest))
        if (is_zip_package(entry))
            faults.push_back(entry.at("path").get<std::string>() +
                             ": the launcher would take this file for the game's archive and install "
                             "nothing else; publish with --archive, or rename it");
}

void check_chunk_index_names(const std::vector<BuildFile>& files, Faults& faults) {
    std::map<std::string, const BuildFile*> by_place;
    for (const BuildFile& file : files) by_place.emplace(place_key(file.path), &file);
    for (const BuildFile& file : files) {
        if (!gets_chunk_index(file)) continue;
        const auto found = by_place.find(place_key(chunk_index_path(file.path)));
        if (found != by_place.end())
            faults.push_back("'" + found->second->path + "' takes the name of the chunk index published beside '" +
                             file.path + "'; rename it, or publish with --archive");
    }
}

void check_download_names(const std::vector<BuildFile>& files, Faults& faults) {
    std::map<std::string, const BuildFile*> by_place;  // every file, and every folder above one
    for (const BuildFile& file : files) {
        const std::string key = place_key(file.path);
        by_place.emplace(key, &file);
        for (std::size_t slash = key.find('/'); slash != std::string::npos; slash = key.find('/', slash + 1))
            by_place.emplace(key.substr(0, slash), &file);
    }
    for (const BuildFile& file : files) {
        const std::string download = path_to_utf8(temporary_download_path(path_from_utf8(launcher_path(file.path))));
        const auto found = by_place.find(case_folded(download));
        if (found != by_place.end())
            faults.push_back("'" + found->second->path + "' lies where the launcher downloads '" + file.path +
                             "' before moving it into place; rename it, or publish with --archive");
    }
}

void check_launcher_installer_places(const std::vector<BuildFile>& files,
                                     const std::vector<std::string>& installer_paths, Faults& faults) {
    for (const std::string& installer : installer_paths) {
        const std::string place = place_key(installer);
        for (const BuildFile& file : files) {
            const std::string key = place_key(file.path);
            const bool clash = key == place || key.starts_with(place + "/") || place.starts_with(key + "/") ||
                               (gets_chunk_index(file) && place_key(chunk_index_path(file.path)) == place);
            if (clash)
                faults.push_back("'" + file.path + "' lies where the launcher installer '" + installer +
                                 "' is published; rename it, or publish with --archive");
        }
    }
}

void throw_if_faults(const Faults& faults) {
    if (faults.empty()) return;
    std::string message;
    for (const std::string& fault : faults) message += fault + '\n';
    message += std::to_string(faults.size()) + " fault(s) in the build: nothing was published";
    throw std::runtime_error(message);
}

}  // namespace kestrune
