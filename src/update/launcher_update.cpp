#include "update/launcher_update.h"

#include <mutex>
#include <stdexcept>

#include "build_settings.h"
#include "foundation/diagnostics.h"
#include "foundation/locations.h"
#include "foundation/site.h"
#include "platform/detached_process.h"
#include "platform/paths.h"
#include "platform/shell_shortcut.h"
#include "trust/authenticode.h"
#include "transfer/download.h"
#include "transfer/hashing.h"
#include "update/launcher_release.h"
#include "update/outcome_rows.h"

namespace kestrune {

namespace {

// Two checks may run at once (a language change starts one): only one of them updates.
std::mutex update_mutex;

// Names of the launcher's choosing, never taken from the address. The download keeps a name no
// system runs until it is verified.
std::filesystem::path installer_name() {
#ifdef _WIN32
    return "launcher-setup.exe";
#else
    return "launcher-setup";
#endif
}
constexpr const char* unverified_name = "launcher-setup.unverified";

// Empties the download folder, whatever it holds. An installer still running from it stays (Windows
// keeps a running program's file) and goes at a later check.
void clear_download_dir(const std::filesystem::path& download_dir) {
    std::error_code ignored;
    if (!download_dir.empty()) std::filesystem::remove_all(download_dir, ignored);
}

// The running launcher's signer certificate; nullopt when it carries no signature (a Linux build
// never does).
std::optional<std::vector<unsigned char>> own_signer(const std::filesystem::path& running_program) {
    try {
        return authenticode_signer(running_program);
    } catch (const std::exception& error) {
        throw std::runtime_error("the running launcher's own signature cannot be read, so nothing is run: " +
                                 std::string(error.what()));
    }
}

// Whether anything but the manifest's digest vouches for the installer: the release signature
// checked with the keys built in, or the running launcher's own signature, which the installer's
// must match. Without either, whoever serves the site could have the launcher run any program.
bool has_trust_anchor(const std::filesystem::path& running_program) {
    return !site().release_keys.empty() || own_signer(running_program).has_value();
}

// The installer must come from the running launcher's signer, when the running launcher is signed
// at all.
void require_same_signer(const std::filesystem::path& running_program, const std::filesystem::path& installer) {
    const auto own = own_signer(running_program);
    if (!own) return;
    const auto theirs = authenticode_signer(installer);
    if (!theirs) throw std::runtime_error("the installer carries no signature, and the running launcher is signed");
    if (*theirs != *own)
        throw std::runtime_error("the installer is signed by another certificate than the running launcher");
}

// Fetches, checks and starts the installer; throws a readable error at the first fault.
void install(const LauncherRelease& release, PanelReporter& panel, const LauncherUpdateSetup& setup) {
    if (setup.running_program.empty() || setup.program_dir.empty() || setup.download_dir.empty())
        throw std::runtime_error("the launcher's own program folder is unknown");
    // The folder holds nothing but this installer: a file left beside it (a planted library) would
    // be loaded with it.
    std::filesystem::remove_all(setup.download_dir);
    std::filesystem::create_directories(setup.download_dir);
    const auto unverified = setup.download_dir / unverified_name;
    int shown = -1;
    download_file(release.url, unverified, setup.download_options, [&](std::uint64_t received, long long length) {
        if (length <= 0) return;
        const int percent =
            static_cast<int>(std::min<std::uint64_t>(received * 100 / static_cast<std::uint64_t>(length), 100));
        if (percent != shown) panel.set_progress(shown = percent);
    });
    const std::string digest = calculate_sha256(unverified);
    if (!digest_matches(digest, release.sha256))
        throw std::runtime_error("the installer's SHA-256 is " + digest + ", the release names " + release.sha256);
    require_same_signer(setup.running_program, unverified);
    const auto installer = setup.download_dir / installer_name();
    std::filesystem::rename(unverified, installer);
    platform::allow_owner_to_execute(installer);

    const std::string folder = path_to_utf8(setup.program_dir.lexically_normal().make_preferred());
    platform::start_detached_process(installer, setup.download_dir, platform::current_environment(),
                                     {{"/S", "/RELAUNCH"}, "/D=" + folder});
    diagnostics::launcher_update_started(release.version, path_to_utf8(installer));
}

}  // namespace

LauncherUpdateSetup running_launcher_update_setup() {
    LauncherUpdateSetup setup;
    setup.own_version = build::LAUNCHER_VERSION;
    setup.platform = launcher_platform_key();
    try {
        setup.running_program = platform::launcher_executable();
        setup.program_dir = setup.running_program.parent_path();
    } catch (const std::exception&) {
        // Left empty: an update then fails with its reason, and the check goes on.
    }
    setup.download_dir = locations().launcher_update_dir;
    setup.attempts_file = launcher_update_attempts_file();
    return setup;
}

bool update_launcher(const Json& manifest, LauncherState& state, PanelReporter& panel,
                     const LauncherUpdateSetup& setup) {
    if (state.run_in_progress()) return false;
    const std::unique_lock lock(update_mutex, std::try_to_lock);
    if (!lock.owns_lock()) return false;
    const auto release = offered_launcher_update(manifest, setup.own_version, setup.platform);
    if (!release) {
        // The update that brought this launcher, or an older one, left its installer behind.
        clear_download_dir(setup.download_dir);
        return false;
    }
    bool row_shown = false;
    try {
        if (!has_trust_anchor(setup.running_program)) {
            diagnostics::launcher_update_ignored("launcher " + release->version +
                                                 " is not taken: no release key is built in and the running launcher "
                                                 "carries no signature, so nothing vouches for its installer");
            return false;
        }
        const auto now = setup.clock();
        if (!launcher_update_due(setup.attempts_file, release->version, now, setup.retry_interval)) {
            diagnostics::launcher_update_ignored("launcher " + release->version + " was tried recently");
            return false;
        }
        // Recorded before anything else: whatever happens next, even the launcher killed half-way
        // or an installer that leaves the old launcher in place, this version waits its interval.
        record_launcher_update_attempt(setup.attempts_file, release->version, now);
        apply_row(panel, state, Row::launcher_updating);
        row_shown = true;
        panel.set_progress(0);
        install(*release, panel, setup);
    } catch (const std::exception& error) {
        diagnostics::launcher_update_failed(release->version, error.what());
        clear_download_dir(setup.download_dir);
        // Back to the check's own row, which goes on from its first step.
        if (row_shown) {
            apply_row(panel, state, Row::checking);
            panel.set_progress(10);
        }
        return false;
    }
    panel.end_launcher();
    return true;
}

}  // namespace kestrune
