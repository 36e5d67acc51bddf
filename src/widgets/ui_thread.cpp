#include "widgets/ui_thread.h"

#include <QMetaObject>
#include <QObject>
#include <memory>

// Qt is not built with ThreadSanitizer, so the lock of its event queue is invisible to it and
// every posted call would look like a race with its poster. The handoff is told to it instead:
// what the poster wrote before posting happens before the call runs.
#if defined(__SANITIZE_THREAD__)
#define KESTRUNE_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define KESTRUNE_THREAD_SANITIZER 1
#endif
#endif

#ifdef KESTRUNE_THREAD_SANITIZER
extern "C" {
void __tsan_acquire(void* address);
void __tsan_release(void* address);
void __tsan_ignore_thread_begin();
void __tsan_ignore_thread_end();
}
#endif

namespace kestrune {

void handed_over(const void* token) {
#ifdef KESTRUNE_THREAD_SANITIZER
    __tsan_release(const_cast<void*>(token));
#else
    (void)token;
#endif
}

void taken_over(const void* token) {
#ifdef KESTRUNE_THREAD_SANITIZER
    __tsan_acquire(const_cast<void*>(token));
#else
    (void)token;
#endif
}

// Qt's own bookkeeping of a queued call (the slot object it builds around it) is written before
// the queue's lock hands it over, so it cannot be ordered by the token: it is left out.
QueueBookkeeping::QueueBookkeeping() {
#ifdef KESTRUNE_THREAD_SANITIZER
    __tsan_ignore_thread_begin();
#endif
}

QueueBookkeeping::~QueueBookkeeping() {
#ifdef KESTRUNE_THREAD_SANITIZER
    __tsan_ignore_thread_end();
#endif
}

void post_to_ui(QObject* context, std::function<void()> call) {
    // Handed over whole: the poster keeps no reference, so the call is also destroyed on the UI thread.
    auto posted = std::make_shared<std::function<void()>>(std::move(call));
    handed_over(posted.get());
    [[maybe_unused]] const QueueBookkeeping bookkeeping;
    QMetaObject::invokeMethod(
        context,
        [posted = std::move(posted)] {
            taken_over(posted.get());
            (*posted)();
        },
        Qt::QueuedConnection);
}

}  // namespace kestrune
