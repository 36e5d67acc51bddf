/*
 * Finds leftover partial downloads by their suffixes and deletes them with their resume records.
 * In the game folder, a walk first gathers the files they belong to, weighed against the release's
 * list, and a second loop deletes. The downloads folder is cleared by suffix alone, without
 * descending.
 */
#include "update/stale_downloads.h"

#include <set>
#include <string>

#include "transfer/download.h"
#include "transfer/resume_record.h"

namespace kestrune {

namespace fs = std::filesystem;

namespace {

using Name = fs::path::string_type;  // compared in the platform's own form: no conversion can fail

// Derived from the functions that name these files, so the suffixes follow any change there;
// substr(1) drops the "x".
const Name partial_suffix = temporary_download_path("x").native().substr(1);  // ".download"
const Name record_suffix = resume_record_path("x").native().substr(1);        // ".download.resume"
const Name resume_suffix = record_suffix.substr(partial_suffix.size());       // ".resume"

bool ends_with(const fs::path& file, const Name& suffix) {
    const Name& name = file.native();
    // The length test comes first because the subtraction would wrap on a path shorter than the
    // suffix.
    return name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The file whose partial download `file` is (the name without `suffix`).
fs::path downloaded_file(const fs::path& file, const Name& suffix) {
    const Name& name = file.native();
    return fs::path(name.substr(0, name.size() - suffix.size()));
}

// A file already gone is no error, so a name gathered twice, or one without a record, does no
// harm.
void remove_quietly(const fs::path& file) {
    std::error_code ignored;
    fs::remove(file, ignored);
}

}  // namespace

void remove_stale_partial_downloads(const fs::path& game_dir, const std::vector<ReleaseEntry>& entries) {
    std::set<fs::path> listed;
    for (const ReleaseEntry& entry : entries)
        if (entry.target) listed.insert(entry.target->lexically_normal());
    // Deleting waits until the walk is over, so the iterator never runs over a folder being
    // changed by this function.
    std::vector<fs::path> stale;  // of the files they belong to
    std::error_code error;
    // Links are not followed: what lies behind one is not the launcher's to clean.
    for (fs::recursive_directory_iterator walk(game_dir, fs::directory_options::skip_permission_denied, error), end;
         !error && walk != end; walk.increment(error)) {
        const fs::path file = walk->path().lexically_normal();
        std::error_code not_a_file;
        if (!walk->is_regular_file(not_a_file) || listed.contains(file)) continue;
        // For "a/map.pak.download.resume", the partial is "a/map.pak.download" and "a/map.pak" is
        // gathered. A ".download" file with neither a record nor a listed owner is left alone, as
        // nothing shows it to be the launcher's.
        if (ends_with(file, record_suffix)) {
            const fs::path partial = downloaded_file(file, resume_suffix);
            if (!listed.contains(partial)) stale.push_back(downloaded_file(file, record_suffix));
        } else if (ends_with(file, partial_suffix) && listed.contains(downloaded_file(file, partial_suffix))) {
            stale.push_back(downloaded_file(file, partial_suffix));
        }
    }
    for (const fs::path& file : stale) {
        if (!listed.contains(temporary_download_path(file))) remove_quietly(temporary_download_path(file));
        remove_quietly(resume_record_path(file));
    }
}

void remove_partial_downloads_in(const fs::path& folder) {
    std::error_code error;
    for (fs::directory_iterator list(folder, error), end; !error && list != end; list.increment(error)) {
        const fs::path& file = list->path();
        if (ends_with(file, partial_suffix) || ends_with(file, record_suffix)) remove_quietly(file);
    }
}

}  // namespace kestrune
