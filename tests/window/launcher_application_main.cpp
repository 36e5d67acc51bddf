// Entry of the window's tests: the launcher's own application object on the offscreen platform,
// so that an error escaping a pressed control meets the same guard as in the launcher.
#include <gtest/gtest.h>

#include "support/test_exit.h"
#include "window/launcher_application.h"

int main(int argc, char** argv) {
#ifndef _WIN32
    // Windows tests run on Wine's display with the windows platform, the only one shipped there.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
#endif
    kestrune::LauncherApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return kestrune::test::finish_tests(RUN_ALL_TESTS());
}
