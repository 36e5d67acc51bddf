// Linked into the test programs of the widget areas. The launcher ends with std::_Exit and never
// waits for its background jobs, but a test program returns from main and destroys its
// QApplication: a job still running then (a background picture read ahead, a news picture) would
// use Qt after it is gone. So these programs wait for the pool once every test has run.
#include <gtest/gtest.h>

#include "widgets/background_job.h"

namespace {

class BackgroundJobsDrained : public ::testing::Environment {
public:
    void TearDown() override { kestrune::background_pool().waitForDone(); }
};

const ::testing::Environment* const drained = ::testing::AddGlobalTestEnvironment(new BackgroundJobsDrained);

}  // namespace
