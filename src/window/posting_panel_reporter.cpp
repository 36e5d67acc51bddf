/*
 * Turns each reporter call into a closure that runs on the UI thread. The overrides copy their
 * arguments into a lambda and hand it to post(), which checks that the window still exists before
 * the lambda calls the panel method of the same name. Callers get no result back.
 */
#include "window/posting_panel_reporter.h"

#include <QCoreApplication>

#include "widgets/ui_thread.h"
#include "window/kestrune_launcher.h"
#include "window/launcher_panel.h"

namespace kestrune {

std::shared_ptr<PostingPanelReporter> PostingPanelReporter::create(KestruneLauncher* window) {
    // std::make_shared cannot reach the private constructor. Ownership by a shared_ptr is
    // required, as post() calls shared_from_this().
    return std::shared_ptr<PostingPanelReporter>(new PostingPanelReporter(window));
}

void PostingPanelReporter::post(std::function<void(KestruneLauncher&)> call) {
    // `self` keeps the reporter alive until the queued call has run, even if the worker has
    // dropped its own pointer by then.
    post_to_ui(QCoreApplication::instance(), [self = shared_from_this(), call = std::move(call)] {
        if (KestruneLauncher* window = self->window_) call(*window);
    });
}

void PostingPanelReporter::set_status(const std::string& text) {
    // Captured by value: the caller's string may be gone when the lambda runs. The same holds for
    // the other texts below.
    post([text](KestruneLauncher& window) { window.panel().set_status(text); });
}

void PostingPanelReporter::set_button(const std::string& text, const std::string& color, bool enabled) {
    post([text, color, enabled](KestruneLauncher& window) {
        // A check's row can come while a run works (a language change starts one); the button
        // stays disabled until the run has ended, which it does before posting its own row.
        window.panel().set_button(text, color, enabled && !window.state()->run_in_progress());
    });
}

void PostingPanelReporter::set_progress(int value) {
    post([value](KestruneLauncher& window) { window.panel().set_progress(value); });
}

void PostingPanelReporter::set_progress_line(int value, const std::string& text) {
    post([value, text](KestruneLauncher& window) { window.panel().set_progress_line(value, text); });
}

void PostingPanelReporter::show_update_widgets() {
    post([](KestruneLauncher& window) { window.panel().show_update_widgets(); });
}

void PostingPanelReporter::hide_update_widgets() {
    post([](KestruneLauncher& window) { window.panel().hide_update_widgets(); });
}

void PostingPanelReporter::show_error(const std::string& title, const std::string& message) {
    // The caller goes on without waiting for the box to be closed.
    post([title, message](KestruneLauncher& window) { window.panel().show_error(title, message); });
}

void PostingPanelReporter::end_launcher() {
    post([](KestruneLauncher& window) { window.panel().end_launcher(); });
}

}  // namespace kestrune
