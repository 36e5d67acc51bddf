// Work that leaves the UI thread: run_in_background starts a job on the launcher's thread pool
// and gives its future; BackgroundJob hands the result of the newest job of one kind back to the
// UI thread.
//
//     BackgroundJob<Cards> fetch_{this};                 // a member of the object results go to
//     fetch_.start([] { return load_cards(); },          // on a pool thread
//                  [this](Cards cards) { show(cards); }); // on the UI thread, if still wanted
//
// A result is dropped when the context object is gone, when a newer job of the same
// BackgroundJob started, or after cancel(). The job itself is never stopped: it runs to its end,
// and the process ends at once when the window closes (main), also with jobs still running.
#pragma once

#include <QFuture>
#include <QFutureWatcher>
#include <QPromise>
#include <QThreadPool>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

#include "widgets/ui_thread.h"

namespace kestrune {

// The pool every job runs on. Its jobs mostly wait on the network or the disk, so it is wide
// enough that none waits for another to start. It is never destroyed: ending the process does
// not wait for the jobs still running.
QThreadPool& background_pool();

// A job started by run_in_background: its future, and the token that tells ThreadSanitizer how
// the result crossed threads (Qt's locks are invisible to it).
template <typename Result>
struct BackgroundRun {
    QFuture<Result> future;
    std::shared_ptr<QPromise<Result>> promise;

    // Waits for the job and gives its result; on the thread that started it.
    Result result() {
        future.waitForFinished();
        taken_over(promise.get());
        if constexpr (!std::is_void_v<Result>) return future.result();
    }
};

// Starts `work` (a callable without arguments that does not throw) on the background pool.
template <typename Work>
auto run_in_background(Work work) -> BackgroundRun<std::invoke_result_t<Work&>> {
    using Result = std::invoke_result_t<Work&>;
    auto promise = std::make_shared<QPromise<Result>>();
    BackgroundRun<Result> run{promise->future(), promise};
    promise->start();
    handed_over(promise.get());
    [[maybe_unused]] const QueueBookkeeping bookkeeping;
    background_pool().start([promise, work = std::move(work)]() mutable {
        taken_over(promise.get());
        if constexpr (std::is_void_v<Result>) {
            work();
        } else {
            promise->addResult(work());
        }
        // After the result is stored: whoever takes it, or frees it, does so after this.
        handed_over(promise.get());
        promise->finish();
    });
    return run;
}

// One kind of background job of an object on the UI thread, the newest of which is watched by a
// member QFutureWatcher: starting another replaces the future watched, so only the newest
// result is delivered.
template <typename Result>
class BackgroundJob {
    static_assert(!std::is_void_v<Result>, "a job without a result has nothing to hand back: run_in_background");

public:
    using Deliver = std::function<void(Result)>;

    // Results go to `context`'s thread (the UI thread) and only while it lives.
    explicit BackgroundJob(QObject* context) {
        QObject::connect(&watcher_, &QFutureWatcherBase::finished, context, [this] { deliver_newest(); });
    }
    ~BackgroundJob() { let_go_of_run(); }
    BackgroundJob(const BackgroundJob&) = delete;
    BackgroundJob& operator=(const BackgroundJob&) = delete;

    // Runs `work` off the UI thread; `deliver` gets its result on the UI thread.
    template <typename Work>
    void start(Work work, Deliver deliver) {
        let_go_of_run();
        run_ = run_in_background(std::move(work));
        deliver_ = std::move(deliver);
        watcher_.setFuture(run_.future);
    }

    // The result of the job started last, if it is still to come, will not be delivered.
    void cancel() { deliver_ = nullptr; }

    // A result is still to be delivered.
    bool pending() const { return static_cast<bool>(deliver_); }

private:
    // The UI thread may drop the last reference to a result the pool thread stored, and Qt frees it
    // then: ordered for ThreadSanitizer like taking it.
    void let_go_of_run() {
        if (run_.promise) taken_over(run_.promise.get());
    }

    void deliver_newest() {
        // A finished signal of a future replaced meanwhile may still arrive: only the newest
        // future's end counts, and it is delivered once.
        if (!deliver_ || !run_.future.isFinished()) return;
        Deliver deliver = std::exchange(deliver_, nullptr);
        deliver(run_.result());
    }

    QFutureWatcher<Result> watcher_;
    BackgroundRun<Result> run_;
    Deliver deliver_;
};

}  // namespace kestrune
