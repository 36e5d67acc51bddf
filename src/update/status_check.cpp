#include "update/status_check.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <functional>

#include "foundation/settings.h"
#include "update/game_folder.h"
#include "update/installed_release.h"
#include "update/launcher_update.h"
#include "update/manifest.h"
#include "update/ordered_validation.h"
#include "update/outcome_rows.h"
#include "update/progress.h"
#include "update/release_signature.h"
#include "update/release_entries.h"

namespace kestrune {

namespace {

// Whether any entry of a file-by-file release is missing or differs from its digest.
bool any_entry_invalid(const Json& entries, PanelReporter& panel) {
    const std::size_t total = std::max<std::size_t>(entries.size(), 1);
    bool counted = false;
    validate_in_order(entries.size(), digest_jobs(entries, get_game_dir()), hashing_threads(),
                      [&](std::size_t index, bool valid) {
                          if (!valid) counted = true;
                          panel.set_progress(progress_after(index + 1, total, 10, 70));
                      });
    return counted;
}

// Ends a failed check. An installed game that is whole stays playable: its row, and the error box
// only when the site answered (wrongly), since being offline is no error to dismiss at each start.
void report_failure(LauncherState& state, PanelReporter& panel, const std::exception& error) {
    if (dynamic_cast<const GameFolderUnavailable*>(&error)) {
        apply_row_saying(panel, state, Row::check_failed, error.what());
        panel.show_error(state.tr("error"), error.what());
        return;
    }
    if (const auto installed = intact_installation()) {
        apply_installed_row(panel, state, *installed);
        if (dynamic_cast<const SiteUnreachable*>(&error)) return;
    } else {
        apply_row(panel, state, Row::check_failed);
    }
    panel.show_error(state.tr("error"), error.what());
}

// The check from its first step, with `fetch` giving the manifest.
void run_check(LauncherState& state, PanelReporter& panel, const std::function<ManifestPtr()>& fetch,
               const LauncherUpdateSetup& launcher) {
    try {
        panel.set_status(state.tr("checking_files"));
        panel.set_progress(10);
        create_game_dir(state);

        const ManifestPtr manifest = fetch();
        state.set_remote_data(manifest);
        // A newer launcher may understand a newer release: it goes first, and the game waits.
        if (update_launcher(*manifest, state, panel, launcher)) return;
        require_object(*manifest);
        require_distinct_entry_paths(*manifest);
        state.set_launch_file(manifest_launch(*manifest));
        const bool installed = launch_file_present(get_game_dir(), state.launch_file());
        state.set_is_installed(installed);
        const Json& entries = manifest_files(*manifest);
        const std::string version = manifest_version_text(*manifest);

        if (has_zip_package(*manifest)) {
            state.set_needs_update(!(installed && local_version_matches(*manifest)));
        } else {
            state.set_needs_update(any_entry_invalid(entries, panel));
        }
        panel.set_progress(100);
        apply_row(panel, state, outcome_row(installed, state.needs_update()), version);
    } catch (const std::exception& error) {
        report_failure(state, panel, error);
    }
}

ManifestPtr fetch_manifest(const LauncherState& state, const HttpOptions& options) {
    return std::make_shared<const Json>(get_verified_manifest(state, options));
}

}  // namespace

void check_status(LauncherState& state, PanelReporter& panel, const HttpOptions& manifest_options,
                  const LauncherUpdateSetup& launcher) {
    run_check(state, panel, [&] { return fetch_manifest(state, manifest_options); }, launcher);
}

bool recheck_status(LauncherState& state, PanelReporter& panel, const HttpOptions& manifest_options,
                    const LauncherUpdateSetup& launcher) {
    ManifestPtr manifest;
    try {
        manifest = fetch_manifest(state, manifest_options);
    } catch (const std::exception&) {
        return false;
    }
    run_check(state, panel, [&] { return manifest; }, launcher);
    return true;
}

}  // namespace kestrune
