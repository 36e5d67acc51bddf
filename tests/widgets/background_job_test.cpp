// The background-work helper with real pool threads and a real event loop: which results reach
// the UI thread, and which are dropped.
#include "widgets/background_job.h"

#include <gtest/gtest.h>

#include <QObject>
#include <QTest>
#include <QThread>
#include <latch>
#include <memory>
#include <vector>

namespace kestrune {
namespace {

struct Delivery {
    int value;
    bool on_ui_thread;
};

// Two jobs of one kind; only the one started last is delivered, whichever ends first. When the
// older ends first its end is already queued to the UI thread as the newer starts.
TEST(BackgroundJob, DeliversOnlyTheNewestResultOnTheUiThread) {
    for (const bool older_ends_first : {true, false}) {
        SCOPED_TRACE(older_ends_first ? "older ends first" : "older ends last");
        QObject context;
        BackgroundJob<int> job(&context);
        std::vector<Delivery> delivered;
        auto record = [&](int value) { delivered.push_back({value, QThread::currentThread() == context.thread()}); };
        auto older_may_end = std::make_shared<std::latch>(older_ends_first ? 0 : 1);
        auto newer_may_end = std::make_shared<std::latch>(older_ends_first ? 1 : 0);
        job.start(
            [older_may_end] {
                older_may_end->wait();
                return 1;
            },
            record);
        if (older_ends_first) {
            while (background_pool().activeThreadCount() > 0) QThread::msleep(1);  // ended, not yet delivered
        }
        job.start(
            [newer_may_end] {
                newer_may_end->wait();
                return 2;
            },
            record);
        EXPECT_TRUE(job.pending());
        QTest::qWait(20);  // the older job's end, if it came, is handled
        if (older_ends_first) newer_may_end->count_down();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !delivered.empty(); }, 5000));
        older_may_end->count_down();
        background_pool().waitForDone();
        QTest::qWait(20);
        ASSERT_EQ(delivered.size(), 1u);
        EXPECT_EQ(delivered[0].value, 2);
        EXPECT_TRUE(delivered[0].on_ui_thread);
        EXPECT_FALSE(job.pending());
    }
}

TEST(BackgroundJob, DropsTheResultWhenTheContextIsGoneOrTheJobCancelled) {
    enum class Drop { context_destroyed, cancelled };
    for (const Drop drop : {Drop::context_destroyed, Drop::cancelled}) {
        SCOPED_TRACE(drop == Drop::cancelled ? "cancelled" : "context destroyed");
        auto context = std::make_unique<QObject>();
        BackgroundJob<int> job(context.get());
        auto may_end = std::make_shared<std::latch>(1);
        bool delivered = false;
        job.start(
            [may_end] {
                may_end->wait();
                return 1;
            },
            [&](int) { delivered = true; });
        if (drop == Drop::cancelled) {
            job.cancel();
            EXPECT_FALSE(job.pending());
        } else {
            context.reset();
        }
        may_end->count_down();
        background_pool().waitForDone();
        QTest::qWait(20);
        EXPECT_FALSE(delivered);
    }
}

}  // namespace
}  // namespace kestrune
