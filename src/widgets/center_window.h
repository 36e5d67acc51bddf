// Placing a top-level window in the middle of the screen.
#pragma once

#include <QPoint>

class QWidget;

namespace kestrune {

// Top-left corner for a width x height window on a screen_width x screen_height screen, each
// coordinate truncated toward zero (negative values kept).
QPoint centred_origin(int screen_width, int screen_height, int width, int height);

// Gives `window` exactly width x height and centres it on its screen.
void center_window(QWidget* window, int width, int height);

}  // namespace kestrune
