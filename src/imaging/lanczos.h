// Lanczos resampling (a = 3) of 8-bit RGB and RGBA pictures, giving the same pixels as Pillow's
// LANCZOS filter: support widened by the scale factor when shrinking, fixed-point weights, a
// horizontal then a vertical pass, and RGBA resampled with premultiplied colour.
#pragma once

#include <QImage>
#include <QRectF>
#include <QSize>

namespace kestrune {

// The whole picture resampled to exactly `size` (aspect ratio not kept). Pictures without an
// alpha channel come back as QImage::Format_RGB32, the others as QImage::Format_ARGB32.
// Throws std::invalid_argument for a null picture or an empty size.
QImage lanczos_resize(const QImage& picture, QSize size);

// The region `box` of the picture (in pixel coordinates; its edges may fall between pixels)
// resampled to exactly `size`.
QImage lanczos_resize(const QImage& picture, QSize size, const QRectF& box);

}  // namespace kestrune
