// Test entry: a QApplication on the offscreen platform, so widget tests run without a display.
#include <gtest/gtest.h>

#include <QApplication>

#include "support/test_program.h"

int main(int argc, char** argv) {
    kestrune::test::choose_test_platform();
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return kestrune::test::finish_tests(RUN_ALL_TESTS());
}
