/*
 * Queues the call for the context object's thread, even when posted from there.
 */
#include "window/ui_thread.h"

#include <QMetaObject>
#include <QObject>

namespace kestrune {

void post_to_ui(QObject* context, std::function<void()> call) {
    QMetaObject::invokeMethod(context, std::move(call), Qt::QueuedConnection);
}

}  // namespace kestrune
