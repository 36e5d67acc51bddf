// Acting on modal dialogs from a test: the dialog's own nested loop runs the action once the
// dialog is up, as a player would click in it.
#pragma once

#include <functional>

class QWidget;

namespace kestrune::test {

// Runs `act` on the next modal widget that opens (polling every 10 ms for up to `timeout_ms`).
void when_modal(std::function<void(QWidget* dialog)> act, int timeout_ms = 5000);

// Waits on the event loop until `done` is true or `timeout_ms` passes; returns `done()`.
bool wait_until(const std::function<bool()>& done, int timeout_ms = 5000);

}  // namespace kestrune::test
