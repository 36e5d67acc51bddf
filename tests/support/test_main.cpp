// Test entry: a QApplication on the offscreen platform, so widget tests run without a display.
#include <gtest/gtest.h>

#include <QApplication>
#include "support/test_exit.h"

int main(int argc, char** argv) {
#ifndef _WIN32
    // Windows tests run on Wine's display with the windows platform, the only one shipped there.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
#endif
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return kestrune::test::finish_tests(RUN_ALL_TESTS());
}
