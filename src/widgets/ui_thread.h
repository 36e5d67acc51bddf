// Posting work to the UI thread from any thread, in posting order.
#pragma once

#include <functional>

class QObject;

namespace kestrune {

// Queues `call` to run on the thread of `context` (the UI thread) with zero delay. Calls run one
// at a time in posting order, also inside a modal dialog's loop; they are dropped if `context`
// is destroyed first.
void post_to_ui(QObject* context, std::function<void()> call);

}  // namespace kestrune
