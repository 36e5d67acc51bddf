#include "widgets/center_window.h"

#include <QApplication>
#include <QScreen>
#include <QWidget>

namespace kestrune {

QPoint centred_origin(int screen_width, int screen_height, int width, int height) {
    // static_cast truncates toward zero, as the placement rule asks (-40.5 gives -40).
    const int x = static_cast<int>(screen_width / 2.0 - width / 2.0);
    const int y = static_cast<int>(screen_height / 2.0 - height / 2.0);
    return {x, y};
}

void center_window(QWidget* window, int width, int height) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    const QSize size = screen ? screen->size() : QSize(width, height);
    window->resize(width, height);
    window->move(centred_origin(size.width(), size.height(), width, height));
}

}  // namespace kestrune
