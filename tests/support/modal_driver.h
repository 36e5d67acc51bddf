// Acting on modal dialogs from a test: the dialog's own nested loop runs the action once the
// dialog is up, as a player would click in it.
#pragma once

#include <functional>
#include <string>
#include <vector>

class QWidget;

namespace kestrune::test {

// Runs `act` on the next modal widget that opens (polling every 10 ms for up to `timeout_ms`).
void when_modal(std::function<void(QWidget* dialog)> act, int timeout_ms = 5000);

// What a test saw of one dialog it answered.
struct SeenDialog {
    std::string title;
    std::string text;  // every label's text, joined with "\n"
};

// Answers the next dialogs one after the other by clicking the button named in `answers`
// ("confirm_button", "cancel_button", "continue_button", ...; "close" for the close control) and
// appends what each showed to `seen`, which must outlive the dialogs.
void answer_dialogs(std::vector<std::string> answers, std::vector<SeenDialog>* seen);

// Presses the close control of `window`'s title bar: on Windows the system command the button sends,
// elsewhere the close request the window manager hands Qt.
void press_close_control(QWidget* window);

// Waits on the event loop until `done` is true or `timeout_ms` passes; returns `done()`.
bool wait_until(const std::function<bool()>& done, int timeout_ms = 5000);

}  // namespace kestrune::test
