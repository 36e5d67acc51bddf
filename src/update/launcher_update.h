// The launcher updating itself: a release naming a newer launcher for this platform has its
// installer fetched into the launcher's own folder, checked, started detached in its silent mode,
// and the launcher ends so that the installer can replace it.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include "transfer/download.h"
#include "transfer/http_client.h"
#include "update/launcher_state.h"
#include "update/launcher_update_attempts.h"
#include "update/manifest.h"
#include "update/panel_reporter.h"

namespace kestrune {

struct LauncherUpdateSetup {
    std::string own_version;                // build::LAUNCHER_VERSION
    std::string platform;                   // launcher_platform_key()
    std::filesystem::path running_program;  // the running launcher's executable; empty when unknown
    std::filesystem::path program_dir;      // the folder the installer installs into (/D=)
    std::filesystem::path download_dir;     // Locations::launcher_update_dir
    std::filesystem::path attempts_file;    // launcher_update_attempts_file()
    std::function<WallClock::time_point()> clock = [] { return WallClock::now(); };
    WallClock::duration retry_interval = std::chrono::hours(24);  // before a version is tried again
    HttpOptions download_options = download_http_options();
};

// The setup of the running launcher.
LauncherUpdateSetup running_launcher_update_setup();

// Updates the launcher when `manifest` names a newer one for the platform, something vouches for
// its installer beyond the manifest's digest (release keys built in, or the running launcher
// signed, whose signer the installer's must be), it was not tried within the retry interval and no
// install/update run works. Without such a guarantee: one diagnostic line, and false. True when the installer was started with
// "/S /RELAUNCH /D=<program folder>" from its own folder and `panel` was told to end the launcher.
// False otherwise, also when the update failed: then one diagnostic line, the attempt recorded,
// nothing left in the download folder, and the caller goes on as if no launcher were named. Never
// throws.
bool update_launcher(const Json& manifest, LauncherState& state, PanelReporter& panel,
                     const LauncherUpdateSetup& setup);

}  // namespace kestrune
