// Cutting the white border off a picture: whole white columns and rows at its edges.
#pragma once

#include <QImage>
#include <QRgb>

namespace kestrune {

// Red, green and blue each 245 or more, and not fully transparent.
bool is_white_pixel(QRgb pixel);

// The picture without the white columns at its left and right and the white rows at its top and
// bottom; a column is tested over the full height and a row over the full width. At least one
// pixel always remains: an all-white picture is cut down to its bottom-right pixel. A picture
// without a white edge is returned as is.
QImage trim_white_border(const QImage& picture);

}  // namespace kestrune
