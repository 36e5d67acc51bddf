/*
 * Turns a run in progress into an exception worded in the state's current language; any language
 * other than "fr" gets English, and without a run the check does nothing.
 */
#include "integration/run_guard.h"

#include <stdexcept>

namespace kestrune {

std::string run_in_progress_message(std::string_view language) {
    return language == "fr" ? "Une installation ou une mise à jour est en cours.\n\nRéessayez quand elle sera terminée."
                            : "An installation or update is in progress.\n\nTry again when it has finished.";
}

void refuse_during_run(const LauncherState& state) {
    if (state.run_in_progress()) throw std::runtime_error(run_in_progress_message(state.current_language()));
}

}  // namespace kestrune
