/*
 * Turns a scanned build folder into a release folder. The checks gather their faults in one list,
 * and nothing is written until that list has proved empty and the output folder acceptable. The
 * manifest is built as JSON before any file is hashed, with an empty digest in each file entry;
 * the archive or the file-by-file branch then fills in digests and sizes. Worker threads copy and
 * hash, each result going to its own slot. The manifest is written after everything it describes,
 * and a guard clears the output folder when a step before that throws.
 */
#include "publish.h"

#include <algorithm>
#include <numeric>
#include <stdexcept>
#include <vector>

#include "build_scan.h"
#include "foundation/json_file.h"
#include "launcher_update.h"
#include "parallel_for.h"
#include "platform/atomic_file.h"
#include "platform/paths.h"
#include "release_chunk_index.h"
#include "release_rules.h"
#include "release_signature.h"
#include "release_zip.h"
#include "transfer/hashing.h"
#include "update/chunk_index.h"
#include "update/manifest.h"
#include "url_path.h"

namespace kestrune {

namespace {

namespace fs = std::filesystem;

constexpr const char* manifest_name = "version.json";
constexpr const char* files_folder = "files";

// Refuses an output folder that would end up inside the build, or that already holds something
// (an older release's files would linger there and be uploaded along).
void check_output_folder(const fs::path& build_dir, const fs::path& output_dir) {
    // weakly_canonical accepts a path whose last parts do not exist yet, as with a new output
    // folder, and resolves links in the part that does. The result can then be compared with
    // build_dir, which the caller passes in canonical form.
    const fs::path output = fs::weakly_canonical(fs::absolute(output_dir));
    // For a build at /g/build, the output /g/build/out gives "out", which is contained, while
    // /g/out gives "../out", which is not. The build folder itself is compared directly.
    const std::string relative = path_to_utf8(output.lexically_relative(build_dir));
    if (output == build_dir || path_is_contained(build_dir, relative))
        throw std::runtime_error("The output folder " + path_to_utf8(output_dir) + " lies inside the build folder");
    if (fs::exists(output_dir) && (!fs::is_directory(output_dir) || !fs::is_empty(output_dir)))
        throw std::runtime_error("The output folder " + path_to_utf8(output_dir) +
                                 " is not empty; publish into a new or empty folder");
}

// Empties the output folder again unless dismissed: a failed run leaves it as it found it.
class OutputGuard {
public:
    // Members are initialised in the order they are declared, so folder_ already holds the path
    // when created_ looks at it; the parameter has been moved from by then. The existence test
    // also has to come before the body creates the folder.
    explicit OutputGuard(fs::path folder) : folder_(std::move(folder)), created_(!fs::exists(folder_)) {
        fs::create_directories(folder_);
    }
    ~OutputGuard() {
        if (dismissed_) return;
        // remove_all reports its failures here instead of throwing, because an exception leaving a
        // destructor ends the program.
        std::error_code ignored;
        if (created_) {
            fs::remove_all(folder_, ignored);
            return;
        }
        // A folder that was there before stays, and whatever it holds goes. That is right only
        // because check_output_folder has required it to be empty beforehand.
        for (const auto& entry : fs::directory_iterator(folder_, ignored)) fs::remove_all(entry.path(), ignored);
    }
    OutputGuard(const OutputGuard&) = delete;
    OutputGuard& operator=(const OutputGuard&) = delete;
    void dismiss() { dismissed_ = true; }

private:
    fs::path folder_;
    bool created_;
    bool dismissed_ = false;
};

// The digest stays empty until the bytes have been hashed. The entry exists earlier so that the
// manifest checks can run before anything is written.
Json manifest_entry(const std::string& path, const std::string& base_url) {
    return Json{{"path", path}, {"url", file_url(base_url, path)}, {"sha256", ""}};
}

fs::path index_file(const fs::path& output_dir, const BuildFile& file) {
    return published_file(output_dir, chunk_index_path(file.path));
}

struct PublishedFile {
    FileDigests digests;
    std::uintmax_t size = 0;  // of the bytes the digest describes
};

// The digests and sizes of every file, in the order of `files`, and the chunk indexes of the large ones
// written beside their copies. Large files go first so that one big file started last does not keep
// a single thread busy at the end.
std::vector<PublishedFile> hash_release_files(const std::vector<BuildFile>& files, const fs::path& output_dir,
                                              bool copy_files, unsigned jobs) {
    // Holds positions in `files`, so that `files` itself keeps its order. Sizes 5, 90 and 40 give
    // the order 1, 2, 0, and the first job then stores its result in slot 1.
    std::vector<std::size_t> order(files.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return files[a].size > files[b].size; });
    // The folders are made before the threads start, since copy_file does not create them. Without
    // copying, only files that get an index need one.
    for (const BuildFile& file : files)  // a file's copy and its index share a folder
        if (copy_files || gets_chunk_index(file)) fs::create_directories(index_file(output_dir, file).parent_path());

    // Sized in full up front: each job writes to its own element and the vector never reallocates,
    // so the threads need no lock.
    std::vector<PublishedFile> published_files(files.size());
    parallel_for(order.size(), jobs, [&](std::size_t n) {
        const BuildFile& file = files[order[n]];
        fs::path published = file.source;
        if (copy_files) {
            // The digest is taken from the copy: it must describe the bytes that are uploaded.
            published = published_file(output_dir, file.path);
            fs::copy_file(file.source, published);
        }
        PublishedFile& result = published_files[order[n]];
        // Cutting a large file also hashes it, so it is not read a second time for its digest.
        // Other files keep an empty index digest, which publish takes as "no chunks entry".
        result.digests = gets_chunk_index(file) ? write_chunk_index(published, index_file(output_dir, file))
                                                : FileDigests{calculate_sha256(published), {}};
        // Measured on the file that was hashed, not taken from the scan, so that size and digest
        // in the manifest describe the same file.
        result.size = fs::file_size(published);
    });
    return published_files;
}

}  // namespace

fs::path published_file(const fs::path& output_dir, const std::string& path) {
    return output_dir / files_folder / path_from_utf8(path);
}

void publish(const PublishOptions& options, const MinisignSecretKey* release_key, std::ostream& uploads) {
    const std::vector<BuildFile> files = scan_build(options.build_dir);
    const fs::path build_dir = fs::canonical(options.build_dir);
    Faults faults;
    check_release_paths(build_dir, files, faults);
    check_launch_file(build_dir, files, options.launch, faults);

    Json manifest{{"version", options.game_version}, {"launch", options.launch}, {"files", Json::array()}};
    Json& entries = manifest["files"];
    if (options.archive) {
        entries.push_back(manifest_entry(options.archive_name, options.base_url));
        entries.back()["type"] = "zip";
    } else {
        // One entry per build file in scan order: entries[i] belongs to files[i], and the digests
        // are filled in by that position further down.
        for (const BuildFile& file : files) entries.push_back(manifest_entry(file.path, options.base_url));
        check_file_by_file_manifest(manifest, faults);
        check_chunk_index_names(files, faults);
        check_download_names(files, faults);
        if (options.launcher) {
            std::vector<std::string> installer_paths;
            for (const LauncherInstaller& installer : options.launcher->installers)
                installer_paths.push_back(installer.path);
            check_launcher_installer_places(files, installer_paths, faults);
        }
    }
    throw_if_faults(faults);
    // This refusal must come before the guard exists. Its destructor would otherwise empty a
    // folder that already held an older release.
    check_output_folder(build_dir, options.output_dir);

    OutputGuard guard(options.output_dir);
    if (options.archive) {
        const fs::path archive = published_file(options.output_dir, options.archive_name);
        fs::create_directories(archive.parent_path());
        write_release_zip(files, archive);
        entries.back()["sha256"] = calculate_sha256(archive);
        entries.back()["size"] = fs::file_size(archive);
        // What the members take once extracted: the archive holds each build file whole.
        entries.back()["unpacked_size"] =
            std::accumulate(files.begin(), files.end(), std::uintmax_t{0},
                            [](std::uintmax_t sum, const BuildFile& f) { return sum + f.size; });
    } else {
        const std::vector<PublishedFile> published =
            hash_release_files(files, options.output_dir, options.copy_files, options.jobs);
        for (std::size_t i = 0; i < files.size(); ++i) {
            entries[i]["sha256"] = published[i].digests.file_sha256;
            entries[i]["size"] = published[i].size;
            if (!published[i].digests.index_sha256.empty())
                entries[i]["chunks"] = Json{{"url", file_url(options.base_url, chunk_index_path(files[i].path))},
                                            {"sha256", published[i].digests.index_sha256}};
        }
    }
    if (options.launcher)
        manifest["launcher"] =
            publish_launcher_installers(*options.launcher, options.output_dir, options.base_url, options.copy_files);
    // Formatted once, after the last change to the manifest: the signature covers exact bytes, so
    // the text that is signed and the text that is written must be the same string.
    const std::string manifest_text = format_json(manifest, 2);
    // Written before the manifest, so a signed release never shows a version.json that still lacks
    // its signature.
    if (release_key)
        write_file_atomically(options.output_dir / manifest_signature_name,
                              manifest_signature_text(*release_key, manifest_text, signing_time()));
    write_file_atomically(options.output_dir / manifest_name, manifest_text);
    // The release is complete from here on; a failure while listing the uploads no longer removes
    // it.
    guard.dismiss();

    if (!options.copy_files) {
        for (std::size_t i = 0; i < files.size(); ++i) {
            uploads << path_to_utf8(files[i].source) << '\t' << entries[i]["url"].get<std::string>() << '\n';
            // The index lies below the output folder, which may have been given as a relative
            // path. Its line gets the absolute one, so it holds from any working directory.
            if (entries[i].contains("chunks"))
                uploads << path_to_utf8(fs::absolute(index_file(options.output_dir, files[i]))) << '\t'
                        << entries[i]["chunks"]["url"].get<std::string>() << '\n';
        }
        if (options.launcher)
            for (const LauncherInstaller& installer : options.launcher->installers)
                uploads << path_to_utf8(installer.source) << '\t'
                        << manifest["launcher"][installer.platform]["url"].get<std::string>() << '\n';
    }
}

}  // namespace kestrune
