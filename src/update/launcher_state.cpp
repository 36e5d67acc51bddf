/*
 * Keeps the values that the launcher's threads exchange. One mutex guards the plain fields, but
 * each accessor locks it for itself, so two getters called in a row may see values from different
 * moments. The language and the run flag are atomics outside that mutex, which lets texts be
 * looked up without waiting for it.
 */
#include "update/launcher_state.h"

#include "foundation/language.h"

namespace kestrune {

LauncherState::LauncherState(std::string language) : english_(clean_language(language) == "en") {}

// The returned pointer shares ownership, so a reader's manifest stays alive after a later
// set_remote_data replaces it.
ManifestPtr LauncherState::remote_data() const {
    std::lock_guard lock(mutex_);
    return remote_data_;
}
void LauncherState::set_remote_data(ManifestPtr manifest) {
    std::lock_guard lock(mutex_);
    remote_data_ = std::move(manifest);
}
std::string LauncherState::launch_file() const {
    std::lock_guard lock(mutex_);
    return launch_file_;
}
void LauncherState::set_launch_file(std::string value) {
    std::lock_guard lock(mutex_);
    launch_file_ = std::move(value);
}
bool LauncherState::is_installed() const {
    std::lock_guard lock(mutex_);
    return is_installed_;
}
void LauncherState::set_is_installed(bool value) {
    std::lock_guard lock(mutex_);
    is_installed_ = value;
}
bool LauncherState::needs_update() const {
    std::lock_guard lock(mutex_);
    return needs_update_;
}
void LauncherState::set_needs_update(bool value) {
    std::lock_guard lock(mutex_);
    needs_update_ = value;
}

std::optional<std::string> LauncherState::offline_launch() const {
    std::lock_guard lock(mutex_);
    return offline_launch_;
}
void LauncherState::set_offline_launch(std::optional<std::string> launch) {
    std::lock_guard lock(mutex_);
    offline_launch_ = std::move(launch);
}

// Only two answers exist: whatever clean_language does not turn into "en" reads back as "fr".
std::string LauncherState::current_language() const { return english_.load() ? "en" : "fr"; }
void LauncherState::set_current_language(std::string_view language) { english_.store(clean_language(language) == "en"); }

std::string LauncherState::tr(std::string_view key, const TrArgs& args) const {
    return tr_lang(current_language(), key, args);
}

}  // namespace kestrune
