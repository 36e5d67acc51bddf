// Compositing helpers: solid-colour pictures, pasting a picture by its own alpha, and the blend
// between two pictures that a cross-fade shows.
#pragma once

#include <QImage>
#include <QPoint>
#include <QRgb>
#include <QSize>

namespace kestrune {

// An opaque picture (QImage::Format_RGB32) of `size` filled with `colour`.
QImage solid_picture(QSize size, QRgb colour);

// Pastes `picture` onto the opaque `canvas` with its top-left corner at `at`, each pixel blended
// by its own alpha (transparent parts keep the canvas). Parts outside the canvas are dropped.
// The rounding is (canvas × (255 − alpha) + picture × alpha) / 255 to the nearest integer.
void paste_by_alpha(QImage& canvas, const QImage& picture, QPoint at);

// Frame `step` of `steps` of a cross-fade between two opaque pictures of the same size: each
// channel is from + (to − from) × step / steps with the fraction dropped, so step 0 equals
// `from` and step `steps` equals `to`. `steps` is 1 to 64. Throws std::invalid_argument when
// the sizes differ or the step is out of range.
QImage blend_pictures(const QImage& from, const QImage& to, int step, int steps);

}  // namespace kestrune
