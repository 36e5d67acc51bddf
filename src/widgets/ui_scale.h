// The window's one geometry factor. The launcher is laid out for a 1280 x 980 window; when the
// work area of the player's screen cannot hold that, every size, gap, font and picture is
// multiplied by this factor where the layout is built, so that the window keeps its look, only
// smaller. On a screen large enough the factor is 1 and every value is used exactly as written.
#pragma once

#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>

class QScreen;

namespace kestrune {

// The launcher's own size, before any scaling.
inline constexpr QSize kLauncherSize{1280, 980};
// Room kept free around a scaled window inside the work area (width, height): the height leaves
// space for a window manager's title bar.
inline constexpr QSize kFitMargin{32, 48};

double ui_scale();
// Set once, before the window is built; a rebuild keeps it.
void set_ui_scale(double factor);

// `pixels` at the current factor, rounded to the nearest pixel.
int scaled(int pixels);
// `pixels` at `factor`: the current factor times a screen's device pixel ratio, for pictures
// drawn for the screen's own pixels.
int scaled(int pixels, double factor);
// A rectangle whose edges are scaled, so that rectangles side by side stay side by side.
QRect scaled(const QRect& rect);
// A length for a style sheet: "12px" at the current factor.
QString scaled_px(int pixels);
// `picture` shrunk to fit `box` as at full size (shrink_to_fit), then taken to `factor`, in one
// resampling: a small picture keeps its place in the layout, and nothing is blurred twice.
QImage scaled_to_fit(const QImage& picture, QSize box, double factor = ui_scale());

// 1 when `work_area` holds `window`; otherwise the largest factor that fits the window into the
// work area less kFitMargin.
double fit_scale(QSize work_area, QSize window = kLauncherSize);
// Sets the factor for the window that is about to open on `screen` (its work area, in logical
// pixels); the primary screen when null.
void fit_ui_scale_to_screen(const QScreen* screen = nullptr);

}  // namespace kestrune
