// Entry of the window's tests: the launcher's own application object on the offscreen platform,
// so that an error escaping a pressed control meets the same guard as in the launcher.
#include <gtest/gtest.h>

#include "support/test_program.h"
#include "window/launcher_application.h"

int main(int argc, char** argv) {
    kestrune::test::choose_test_platform();
    kestrune::LauncherApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return kestrune::test::finish_tests(RUN_ALL_TESTS());
}
