/*
 * Turns aspect ratios into a target size or a crop region and leaves the pixels to lanczos_resize.
 * The fitting functions share fit_size and use the whole picture, while cover_crop keeps the
 * target size and narrows the source region.
 */
#include "imaging/scaling.h"

#include <algorithm>
#include <cstdint>

#include "imaging/lanczos.h"

namespace kestrune {

namespace {
// numerator / denominator to the nearest integer, halves up; all values positive.
int rounded_ratio(std::int64_t numerator, std::int64_t denominator) {
    // Doubling both terms keeps the added half an integer: 5 / 2 becomes 12 / 4 = 3.
    return static_cast<int>((2 * numerator + denominator) / (2 * denominator));
}
}  // namespace

// A 1600 x 900 picture in a 400 x 400 box becomes 400 x 225. The products are 64-bit so that large
// sides do not overflow.
QSize fit_size(QSize picture, QSize box) {
    const std::int64_t w = picture.width(), h = picture.height();
    const std::int64_t box_w = box.width(), box_h = box.height();
    // Compared as w / h > box_w / box_h without rounding.
    if (w * box_h > box_w * h) return {box.width(), std::max(1, rounded_ratio(h * box_w, w))};
    return {std::max(1, rounded_ratio(w * box_h, h)), box.height()};
}

QImage fit_within(const QImage& picture, QSize box) {
    return lanczos_resize(picture, fit_size(picture.size(), box));
}

QImage shrink_to_fit(const QImage& picture, QSize box) {
    if (picture.width() <= box.width() && picture.height() <= box.height()) return picture;
    return fit_within(picture, box);
}

QImage cover_crop(const QImage& picture, QSize size) {
    const double w = picture.width(), h = picture.height();
    const double picture_ratio = w / h;
    const double size_ratio = static_cast<double>(size.width()) / size.height();
    double crop_w = w, crop_h = h;
    if (picture_ratio > size_ratio) {
        // Cropping 1600 x 900 to a square gives crop_w 900 and a left edge at 350.
        crop_w = size_ratio * h;
    } else if (picture_ratio < size_ratio) {
        crop_h = w / size_ratio;
    }
    const double left = (w - crop_w) * 0.5, top = (h - crop_h) * 0.5;
    return lanczos_resize(picture, size, QRectF(left, top, crop_w, crop_h));
}

}  // namespace kestrune
