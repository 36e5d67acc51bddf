/*
 * Sends Qt's event delivery through run_guarded, which turns an escaping exception into a line on
 * standard error.
 */
#include "window/launcher_application.h"

#include <exception>
#include <iostream>

namespace kestrune {

LauncherApplication::LauncherApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool LauncherApplication::notify(QObject* receiver, QEvent* event) {
    // Stays false when the handler throws, so the event then counts as not handled.
    bool handled = false;
    run_guarded([&] { handled = QApplication::notify(receiver, event); });
    return handled;
}

void run_guarded(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::exception& error) {
        std::cerr << error.what() << std::endl;
    } catch (...) {
        std::cerr << "Unexpected error" << std::endl;
    }
}

}  // namespace kestrune
