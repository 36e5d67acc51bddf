// Placing a top-level window in the middle of the screen.
#pragma once

#include <QPoint>
#include <QRect>

class QWidget;

namespace kestrune {

// Top-left corner for a width x height window on a screen_width x screen_height screen, each
// coordinate truncated toward zero (negative values kept).
QPoint centred_origin(int screen_width, int screen_height, int width, int height);

// Top-left corner for a width x height window centred in `work_area`, never above or left of it.
QPoint origin_in_work_area(const QRect& work_area, int width, int height);

// Gives `window` exactly width x height and centres it on its screen; in the screen's work area
// instead when the screen's middle would put part of it outside that area.
void center_window(QWidget* window, int width, int height);

}  // namespace kestrune
