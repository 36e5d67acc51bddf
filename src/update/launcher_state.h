// The state that the status check, the install run and the window share across threads.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "foundation/catalogue.h"

namespace kestrune {

using ManifestPtr = std::shared_ptr<const nlohmann::ordered_json>;

// No manifest yet, or an empty object: nothing to act on, so it is fetched first.
inline bool manifest_missing(const ManifestPtr& manifest) {
    return !manifest || (manifest->is_object() && manifest->empty());
}

class LauncherState {
public:
    explicit LauncherState(std::string language);

    // Replaced whole, never changed in place: a reader keeps a consistent manifest.
    ManifestPtr remote_data() const;
    void set_remote_data(ManifestPtr manifest);
    std::string launch_file() const;
    void set_launch_file(std::string value);
    bool is_installed() const;
    void set_is_installed(bool value);
    bool needs_update() const;
    void set_needs_update(bool value);

    // The executable the main button starts while the row of an installed game that could not be
    // checked is on screen; nullopt under every other row, whatever the fields above say.
    std::optional<std::string> offline_launch() const;
    void set_offline_launch(std::optional<std::string> launch);

    std::string current_language() const;
    void set_current_language(std::string_view language);
    // Text of `key` in the current language.
    std::string tr(std::string_view key, const TrArgs& args = {}) const;

    // Create the desktop shortcut after a successful run; starts true at every launch.
    std::atomic<bool> create_shortcut_var{true};

    // Taken by an install run for its whole length; a second run refuses to start while held.
    bool try_begin_run() { return !run_in_progress_.exchange(true); }
    void end_run() { run_in_progress_.store(false); }
    bool run_in_progress() const { return run_in_progress_.load(); }

private:
    mutable std::mutex mutex_;
    ManifestPtr remote_data_;
    std::string launch_file_ = "Kestrune.exe";
    bool is_installed_ = false;
    bool needs_update_ = true;
    std::optional<std::string> offline_launch_;
    std::atomic<bool> english_;
    std::atomic<bool> run_in_progress_{false};
};

}  // namespace kestrune
