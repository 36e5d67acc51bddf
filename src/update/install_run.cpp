#include "update/install_run.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/settings.h"
#include "platform/disk_space.h"
#include "platform/paths.h"
#include "update/archive.h"
#include "update/disk_room.h"
#include "update/entry_downloads.h"
#include "update/game_folder.h"
#include "update/manifest.h"
#include "update/ordered_validation.h"
#include "update/outcome_rows.h"
#include "update/progress.h"
#include "update/release_signature.h"
#include "update/release_entries.h"
#include "update/release_sizes.h"
#include "update/run_progress.h"
#include "update/stale_downloads.h"

namespace kestrune {

namespace {

// Both kinds of release write the local version record as soon as the last file stands, and only then
// tidy up (partial downloads no release needs, the run's own threads): a launcher killed between the
// two finds the release whole and recorded, not whole under the previous version's record.
void install_archive_release(LauncherState& state, PanelReporter& panel, RunProgress& progress, const Json& manifest,
                             const Json& entries) {
    const std::size_t total = std::max<std::size_t>(entries.size(), 1);
    std::size_t index = 0;
    for (const auto& entry : entries) {
        ++index;
        const std::string path = required_string(entry, "path");
        if (!is_zip_package(entry)) continue;
        require_room(archive_release_bytes(entry), get_install_dir(), get_game_dir(), state.current_language());
        panel.set_status(state.tr("download", {{"file", path}}));
        const int end = progress_after(index, total, 0, 100);
        // Most of the archive's share goes to its download: on a player's link that is the long part.
        const int extraction_from = 10 + (end - 10) * 3 / 4;
        progress.expect(0, declared_size(entry));
        progress.all_expected();
        progress.follow(0, 10, extraction_from);
        progress.post(10);
        const auto extraction = progress.extraction();
        const ArchiveProgress told{
            progress.download_progress(0),
            [&] {
                progress.set_phase(RunProgress::Phase::checking);
                progress.follow_extraction(declared_unpacked_size(entry), extraction_from, end);
            },
            [&](std::uint64_t bytes) {
                progress.set_phase(RunProgress::Phase::extracting);
                extraction(bytes);
            },
            progress.kept_bytes(0)};
        install_zip_package(entry, state.current_language(), download_http_options(), told);
        progress.post(end);
        break;
    }
    const auto game_dir = get_game_dir();
    const std::string launch_file = state.launch_file();
    if (!launch_file_present(game_dir, launch_file))
        throw std::runtime_error(
            state.tr("missing_file", {{"file", path_to_utf8(join_relative(game_dir, launch_file))}}));
    write_local_version(manifest);
    remove_partial_downloads_in(get_downloads_dir());
}

// Entries are checked on several threads and downloaded over several connections, while what the
// player sees follows the list: status and progress in list order, and the first failing entry in
// list order is the one reported. Later files may already be complete when an earlier one fails.
void install_file_by_file(LauncherState& state, PanelReporter& panel, RunProgress& progress, const Json& manifest,
                          const Json& files) {
    const std::size_t total = std::max<std::size_t>(files.size(), 1);
    ReleaseEntries read = read_release_entries(files, get_game_dir(), EntryMembers::with_address);
    std::vector<ReleaseEntry>& entries = read.entries;
    // An entry leaving the game folder ends the list where a walk entry by entry would meet it.
    const auto outside = std::find_if(entries.begin(), entries.end(), [](const auto& entry) { return !entry.target; });
    if (outside != entries.end()) {
        read.error = std::make_exception_ptr(std::runtime_error(state.tr("invalid_file", {{"file", outside->path}})));
        entries.erase(outside, entries.end());
    }

    const std::vector<ValidationJob> checks = validation_jobs(entries);
    EntryDownloads downloads(download_http_options(), &progress);
    // Once every file is checked, every download is known, and with it the run's total.
    std::atomic<std::size_t> checked_count{0};
    const auto shown = [&](std::size_t index, bool valid) {
        if (!valid) {
            panel.set_status(state.tr("download", {{"file", entries[index].path}}));
            progress.follow(index, progress_after(index, total, 0, 100), progress_after(index + 1, total, 0, 100));
            if (!downloads.wait(index))
                throw std::runtime_error(state.tr("invalid_file", {{"file", entries[index].path}}));
            progress.finished(index);
        }
        progress.post(progress_after(index + 1, total, 0, 100));
    };
    const auto checked = [&](std::size_t index, bool valid) {
        if (!valid) downloads.start(index, entries[index]);
        if (++checked_count == checks.size()) progress.all_expected();
    };
    if (room_for(bytes_to_fetch(entries), get_game_dir())) {
        // Room even if every entry had to be fetched: downloads start while later files are hashed.
        validate_in_order(checks, hashing_threads(), shown, checked);
    } else {
        // Tight: every file is checked first, and nothing is fetched unless what is invalid fits.
        const ValidationResults known = validate_all(checks, hashing_threads());
        require_room(bytes_to_fetch(entries, known.valid), get_install_dir(), get_game_dir(), state.current_language());
        for (std::size_t index = 0; index < known.valid.size(); ++index) checked(index, known.valid[index]);
        for (std::size_t index = 0; index < known.valid.size(); ++index) shown(index, known.valid[index]);
        if (known.error) std::rethrow_exception(known.error);
    }
    if (read.error) std::rethrow_exception(read.error);
    write_local_version(manifest);
    remove_stale_partial_downloads(get_game_dir(), entries);
    remove_partial_downloads_in(get_downloads_dir());
}

// The run itself; returns the version it installed. Throws what ended it.
std::string run(LauncherState& state, PanelReporter& panel, const RunServices& services) {
    create_game_dir(state);
    try {
        if (services.kill_running_game) services.kill_running_game();
    } catch (...) {
        // No game running, or the command could not start: neither stops the run.
    }

    ManifestPtr manifest = state.remote_data();
    if (manifest_missing(manifest)) {
        manifest = std::make_shared<const Json>(get_verified_manifest(state, services.manifest_options));
        state.set_remote_data(manifest);
    }
    require_object(*manifest);
    require_distinct_entry_paths(*manifest);
    const Json& entries = manifest_files(*manifest);  // the held manifest outlives the run: no copy of a large list
    state.set_launch_file(manifest_launch(*manifest));

    {
        RunProgress progress(panel, state);
        if (has_zip_package(*manifest))
            install_archive_release(state, panel, progress, *manifest, entries);
        else
            install_file_by_file(state, panel, progress, *manifest, entries);
    }

    if (state.create_shortcut_var.load()) {
        panel.set_status(state.tr("creating_shortcut"));
        if (services.create_desktop_shortcut) services.create_desktop_shortcut();
    }
    state.set_is_installed(true);
    state.set_needs_update(false);
    return manifest_version_text(*manifest);
}

}  // namespace

bool install_or_update(LauncherState& state, PanelReporter& panel, const RunServices& services) {
    if (!state.try_begin_run()) return false;
    std::string version;
    std::optional<std::string> failure;
    bool no_game_folder = false;
    {
        struct EndRun {
            LauncherState& state;
            ~EndRun() { state.end_run(); }
        } end_run{state};
        try {
            version = run(state, panel, services);
        } catch (const GameFolderUnavailable& error) {
            failure = error.what();
            no_game_folder = true;
        } catch (const platform::DiskFull&) {
            // The system's text names a temporary file, perhaps half in another language.
            failure = disk_full_text(get_install_dir(), state.current_language());
        } catch (const std::exception& error) {
            failure = error.what();
        }
    }
    // The run has ended before its row is posted: the window keeps the main button disabled for
    // every row that reaches it while a run works, and this one must enable it.
    if (!failure) {
        apply_row(panel, state, Row::up_to_date, version);
        panel.set_progress(100);
    } else {
        if (no_game_folder)
            apply_row_saying(panel, state, Row::run_failed, *failure);
        else
            apply_row(panel, state, Row::run_failed);
        panel.show_error(state.tr("error"), *failure);
    }
    return true;
}

}  // namespace kestrune
