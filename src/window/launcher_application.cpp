#include "window/launcher_application.h"

#include <exception>
#include <iostream>

namespace kestrune {

LauncherApplication::LauncherApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool LauncherApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        std::cerr << error.what() << std::endl;
    } catch (...) {
        std::cerr << "Unexpected error" << std::endl;
    }
    return false;
}

}  // namespace kestrune
