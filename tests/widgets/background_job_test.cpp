// The background-work helper with real pool threads and a real event loop: which results reach
// the UI thread, and which are dropped.
#include "widgets/background_job.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>
#include <QProcess>
#include <QTest>
#include <QThread>
#include <cstdlib>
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

// The process ends with a job still running, as it does when the window closes during a picture
// download: the pool never waits for its jobs. The test runs itself as a child process that
// starts a job which never ends and then exits normally, through the static destructors.
TEST(BackgroundJob, ProcessEndsWithAJobStillRunning) {
    const char* child_mark = "KESTRUNE_TEST_EXIT_WITH_A_JOB_RUNNING";
    if (qEnvironmentVariableIsSet(child_mark)) {
        auto never = std::make_shared<std::latch>(1);
        run_in_background([never] { never->wait(); });
        while (background_pool().activeThreadCount() == 0) QThread::msleep(1);
        std::exit(0);
    }
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(child_mark, "1");
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_filter=BackgroundJob.ProcessEndsWithAJobStillRunning"});
    ASSERT_TRUE(child.waitForStarted());
    // A generous bound against a hang, not a timing: a process that waits for the job never ends.
    const bool ended = child.waitForFinished(30000);
    if (!ended) child.kill();
    ASSERT_TRUE(ended) << "the process waited for its running job";
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0);
}

}  // namespace
}  // namespace kestrune
