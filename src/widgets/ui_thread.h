// Posting work to the UI thread from any thread, in posting order.
#pragma once

#include <functional>

class QObject;

namespace kestrune {

// Queues `call` to run on the thread of `context` (the UI thread) with zero delay. Calls run one
// at a time in posting order, also inside a modal dialog's loop; they are dropped if `context`
// is destroyed first.
void post_to_ui(QObject* context, std::function<void()> call);

// Handing data from one thread to another through Qt's queues, told to ThreadSanitizer (Qt is
// not built with it, so it cannot see their locks): what a thread wrote before
// handed_over(token) happens before what another reads after taken_over(token). No-ops otherwise.
void handed_over(const void* token);
void taken_over(const void* token);

// While one lives, ThreadSanitizer ignores the current thread's accesses: for Qt's own
// bookkeeping of a queued item, written before the queue's lock hands it over.
struct QueueBookkeeping {
    QueueBookkeeping();
    ~QueueBookkeeping();
    QueueBookkeeping(const QueueBookkeeping&) = delete;
    QueueBookkeeping& operator=(const QueueBookkeeping&) = delete;
};

}  // namespace kestrune
