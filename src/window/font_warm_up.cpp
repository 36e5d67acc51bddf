#include "window/font_warm_up.h"

#include <QFontMetrics>
#include <thread>

#include "widgets/widget_look.h"

namespace kestrune {

void warm_up_fonts_async() {
    // Measuring a text in the window's font also settles which installed font stands in for Arial,
    // a choice Qt caches for every thread.
    std::thread([] { QFontMetrics(arial_font(10, true)).horizontalAdvance(QStringLiteral("Kestrune")); }).detach();
}

}  // namespace kestrune
