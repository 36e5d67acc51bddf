// How a test program starts and ends around its tests.
#pragma once

#include <QByteArray>
#include <QtGlobal>

#include "platform/process_end.h"

namespace kestrune::test {

// Qt's offscreen platform unless QT_QPA_PLATFORM names another. Not on Windows: the tests run on
// Wine's display with the windows platform, the only one shipped there (Wine passes no QT_ variable).
inline void choose_test_platform() {
#ifndef _WIN32
    if (qgetenv("QT_QPA_PLATFORM").isEmpty()) qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
}

// Returns `result` to main, except on Windows: there the process ends at once, as the launcher
// ends (platform/process_end.h). Under Wine libstdc++'s detach call can hang for good after the
// window's tests, whose background jobs are abandoned as the launcher abandons its workers.
inline int finish_tests(int result) {
#ifdef _WIN32
    platform::end_process_now(result);
#else
    return result;
#endif
}

}  // namespace kestrune::test
