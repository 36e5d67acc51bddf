#include "update/install_run.h"

#include <cmath>
#include <exception>
#include <stdexcept>

#include "foundation/paths.h"
#include "foundation/settings.h"
#include "update/archive.h"
#include "update/download.h"
#include "update/hashing.h"
#include "update/manifest.h"
#include "update/outcome_rows.h"

namespace kestrune {

namespace {

int share_of(std::size_t index, std::size_t total) {
    return static_cast<int>(std::trunc(static_cast<double>(index) / static_cast<double>(total) * 100.0));
}

void install_archive_release(LauncherState& state, PanelReporter& panel, const Json& entries) {
    const std::size_t total = std::max<std::size_t>(entries.size(), 1);
    std::size_t index = 0;
    for (const auto& entry : entries) {
        ++index;
        const std::string path = required_string(entry, "path");
        if (!is_zip_package(entry)) continue;
        panel.set_status(state.tr("download", {{"file", path}}));
        panel.set_progress(10);
        install_zip_package(entry, state.current_language());
        panel.set_progress(share_of(index, total));
        break;
    }
    const auto game_dir = get_game_dir();
    const std::string launch_file = state.launch_file();
    if (!launch_file_present(game_dir, launch_file))
        throw std::runtime_error(state.tr("missing_file", {{"file", path_to_utf8(join_relative(game_dir, launch_file))}}));
}

void install_file_by_file(LauncherState& state, PanelReporter& panel, const Json& entries) {
    const std::size_t total = std::max<std::size_t>(entries.size(), 1);
    std::size_t index = 0;
    for (const auto& entry : entries) {
        ++index;
        const std::string path = required_string(entry, "path");
        const std::string url = required_string(entry, "url");
        const std::string sha256 = required_string(entry, "sha256");
        const auto game_dir = get_game_dir();
        if (!path_is_contained(game_dir, path)) throw std::runtime_error(state.tr("invalid_file", {{"file", path}}));
        const auto target = join_relative(game_dir, path);
        if (!file_is_valid(target, sha256)) {
            panel.set_status(state.tr("download", {{"file", path}}));
            download_file(url, target);
            if (!file_is_valid(target, sha256)) throw std::runtime_error(state.tr("invalid_file", {{"file", path}}));
        }
        panel.set_progress(share_of(index, total));
    }
}

}  // namespace

bool install_or_update(LauncherState& state, PanelReporter& panel, const RunServices& services) {
    if (!state.try_begin_run()) return false;
    struct EndRun {
        LauncherState& state;
        ~EndRun() { state.end_run(); }
    } end_run{state};

    try {
        std::filesystem::create_directories(get_game_dir());
        try {
            if (services.kill_running_game) services.kill_running_game();
        } catch (...) {
            // No game running, or the command could not start: neither stops the run.
        }

        ManifestPtr manifest = state.remote_data();
        if (!manifest || (manifest->is_object() && manifest->empty())) {
            manifest = std::make_shared<const Json>(get_remote_version(services.manifest_options));
            state.set_remote_data(manifest);
        }
        require_object(*manifest);
        require_distinct_entry_paths(*manifest);
        const Json entries = manifest_files(*manifest);
        state.set_launch_file(manifest_launch(*manifest));

        if (has_zip_package(*manifest))
            install_archive_release(state, panel, entries);
        else
            install_file_by_file(state, panel, entries);

        write_local_version(*manifest);
        if (state.create_shortcut_var.load()) {
            panel.set_status(state.tr("creating_shortcut"));
            if (services.create_desktop_shortcut) services.create_desktop_shortcut();
        }
        state.set_is_installed(true);
        state.set_needs_update(false);
        apply_row(panel, state, Row::up_to_date, manifest_version_text(*manifest));
        panel.set_progress(100);
    } catch (const std::exception& error) {
        apply_row(panel, state, Row::run_failed);
        panel.show_error(state.tr("error"), error.what());
    }
    return true;
}

}  // namespace kestrune
