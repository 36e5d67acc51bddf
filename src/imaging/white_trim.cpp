/*
 * Scans inwards from the four edges for the first line that is not entirely white, then copies the
 * rectangle between them. The scans test lines of the untrimmed picture, so one result does not
 * affect another.
 */
#include "imaging/white_trim.h"

namespace kestrune {

// Fully transparent pixels do not count as white, so a transparent edge stops the trimming.
bool is_white_pixel(QRgb pixel) {
    return qAlpha(pixel) > 0 && qRed(pixel) >= 245 && qGreen(pixel) >= 245 && qBlue(pixel) >= 245;
}

QImage trim_white_border(const QImage& picture) {
    const QImage rgba = picture.convertToFormat(picture.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    const int w = rgba.width(), h = rgba.height();
    auto pixel = [&rgba](int x, int y) { return reinterpret_cast<const QRgb*>(rgba.constScanLine(y))[x]; };
    // Each test stops at its first pixel that is not white, so a picture without a border
    // costs four short tests.
    auto column_white = [&](int x) {
        for (int y = 0; y < h; ++y) {
            if (!is_white_pixel(pixel(x, y))) return false;
        }
        return true;
    };
    auto row_white = [&](int y) {
        for (int x = 0; x < w; ++x) {
            if (!is_white_pixel(pixel(x, y))) return false;
        }
        return true;
    };
    // Stopping at the last column, and the right scan at `left`, keeps one column. In a width of 5
    // with columns 0, 1 and 4 white, columns 2 and 3 remain.
    int left = 0;
    while (left < w - 1 && column_white(left)) ++left;
    int right = w - 1;
    while (right > left && column_white(right)) --right;
    int top = 0;
    while (top < h - 1 && row_white(top)) ++top;
    int bottom = h - 1;
    while (bottom > top && row_white(bottom)) --bottom;
    if (left == 0 && top == 0 && right == w - 1 && bottom == h - 1) return rgba;
    return rgba.copy(left, top, right - left + 1, bottom - top + 1);
}

}  // namespace kestrune
