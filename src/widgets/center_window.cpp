#include "widgets/center_window.h"

#include <QApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace kestrune {

QPoint centred_origin(int screen_width, int screen_height, int width, int height) {
    // static_cast truncates toward zero, as the placement rule asks (-40.5 gives -40).
    const int x = static_cast<int>(screen_width / 2.0 - width / 2.0);
    const int y = static_cast<int>(screen_height / 2.0 - height / 2.0);
    return {x, y};
}

QPoint origin_in_work_area(const QRect& work_area, int width, int height) {
    const QPoint centred = centred_origin(work_area.width(), work_area.height(), width, height);
    return work_area.topLeft() + QPoint(std::max(0, centred.x()), std::max(0, centred.y()));
}

void center_window(QWidget* window, int width, int height) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    const QSize size = screen ? screen->size() : QSize(width, height);
    window->resize(width, height);
    QPoint origin = centred_origin(size.width(), size.height(), width, height);
    // Where the screen's middle would put the window partly under a taskbar or off the screen
    // (its title bar with it), the middle of the work area is taken instead.
    if (screen &&
        !screen->availableGeometry().contains(QRect(screen->geometry().topLeft() + origin, QSize(width, height))))
        origin = origin_in_work_area(screen->availableGeometry(), width, height) - screen->geometry().topLeft();
    window->move(screen ? screen->geometry().topLeft() + origin : origin);
}

}  // namespace kestrune
