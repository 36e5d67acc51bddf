// Window timings for tests: shown at once, softened quickly, and no status check, news fetch or
// try of the site unless the test starts one itself.
#pragma once

#include "window/kestrune_launcher.h"

namespace kestrune::test {

inline WindowTimings window_without_network() {
    WindowTimings timings;
    timings.show_delay_ms = 1;
    timings.soften_ms = 5;
    timings.close_after_launch_ms = 20;
    timings.first_check_ms = timings.first_news_ms = 3600000;
    timings.language_check_ms = timings.language_news_ms = 3600000;
    timings.offline_recheck_ms = 3600000;
    return timings;
}

}  // namespace kestrune::test
