/*
 * Keeps one process-wide factor and derives lengths, rectangles and pictures from it. The factor
 * is computed from a screen's work area and stored before the layout is built; the helpers without
 * a factor argument read it at each call. Changing it later does not resize widgets that already
 * exist.
 */
#include "widgets/ui_scale.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <atomic>
#include <cmath>

#include "imaging/lanczos.h"
#include "imaging/scaling.h"

namespace kestrune {

namespace {
// Set on the UI thread before the window is built; the background is read ahead on a worker.
std::atomic<double> factor = 1.0;
}  // namespace

double ui_scale() { return factor; }

// Only shrinking is possible: zero, negative values, NaN and anything from 1 upwards all become 1.
void set_ui_scale(double value) { factor = value > 0 && value < 1 ? value : 1.0; }

int scaled(int pixels) { return scaled(pixels, factor); }

// Halves round away from zero, so 10 at 0.75 is 7.5 and gives 8. `by` may exceed 1 here, unlike
// the stored factor.
int scaled(int pixels, double by) { return by == 1.0 ? pixels : static_cast<int>(std::lround(pixels * by)); }

// Width comes from the scaled edges, not from scaling the width. At 0.5, x 3 with width 5 runs
// from 2 to 4, and a neighbour at 8 also starts at 4; a width scaled alone would be 3 and overlap
// it.
QRect scaled(const QRect& rect) {
    const int left = scaled(rect.x());
    const int top = scaled(rect.y());
    return {left, top, scaled(rect.x() + rect.width()) - left, scaled(rect.y() + rect.height()) - top};
}

QString scaled_px(int pixels) { return QString("%1px").arg(scaled(pixels)); }

QImage scaled_to_fit(const QImage& picture, QSize box, double by) {
    if (by == 1.0) return shrink_to_fit(picture, box);
    // A picture smaller than the box keeps its own size as the base instead of being enlarged to
    // fill it.
    const bool fits = picture.width() <= box.width() && picture.height() <= box.height();
    const QSize natural = fits ? picture.size() : fit_size(picture.size(), box);
    return lanczos_resize(picture,
                          QSize(std::max(1, scaled(natural.width(), by)), std::max(1, scaled(natural.height(), by))));
}

double fit_scale(QSize work_area, QSize window) {
    if (work_area.width() >= window.width() && work_area.height() >= window.height()) return 1.0;
    // The tighter direction decides. A work area of 1366 x 728 gives 1334 / 1280 = 1.04 across and
    // 680 / 980 = 0.69 down, so the window gets 0.69.
    const double across = double(work_area.width() - kFitMargin.width()) / window.width();
    const double down = double(work_area.height() - kFitMargin.height()) / window.height();
    // A work area smaller than the margin itself still gets a window, however small.
    return std::clamp(std::min(across, down), 0.1, 1.0);
}

void fit_ui_scale_to_screen(const QScreen* screen) {
    if (!screen) screen = QGuiApplication::primaryScreen();
    set_ui_scale(screen ? fit_scale(screen->availableGeometry().size()) : 1.0);
}

}  // namespace kestrune
