/*
 * Builds opaque 32-bit pictures with integer arithmetic: a filled canvas, a picture laid over it
 * by alpha, and a weighted mix of two pictures. paste_by_alpha writes four-byte pixels straight
 * into the canvas, the layout solid_picture gives, so a canvas from elsewhere needs that layout
 * too. The inner loops avoid division, by shifts when pasting and by a reciprocal when blending;
 * pasting rounds to nearest and blending rounds down.
 */
#include "imaging/compose.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>

namespace kestrune {

namespace {
// (value + 127.5) / 255 truncated, done with shifts: exact for value up to 255 * 255.
std::uint32_t div_255(std::uint32_t value) {
    // For example 127 gives 0, 128 gives 1 and 65025 gives 255.
    const std::uint32_t t = value + 128;
    return ((t >> 8) + t) >> 8;
}

// Division by `steps` as a multiplication: exact because 255 × steps² < 2^kShift for steps up to 64.
constexpr int kShift = 20;
// 255 × 64² is 1,044,480, just under 2^20 = 1,048,576, so a higher limit needs a larger kShift.
constexpr int kMaxSteps = 64;
}  // namespace

QImage solid_picture(QSize size, QRgb colour) {
    QImage picture(size, QImage::Format_RGB32);
    if (picture.isNull()) throw std::runtime_error("Not enough memory for a picture.");
    picture.fill(qRgb(qRed(colour), qGreen(colour), qBlue(colour)));
    return picture;
}

void paste_by_alpha(QImage& canvas, const QImage& picture, QPoint at) {
    const QImage source = picture.convertToFormat(picture.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    const bool opaque = !source.hasAlphaChannel();
    // A 30-pixel-wide picture pasted at x = -10 on a canvas 100 wide fills columns 0 to 19 from
    // its own columns 10 to 29.
    const int x_first = std::max(0, at.x()), x_end = std::min(canvas.width(), at.x() + source.width());
    const int y_first = std::max(0, at.y()), y_end = std::min(canvas.height(), at.y() + source.height());
    if (x_first >= x_end || y_first >= y_end) return;
    for (int y = y_first; y < y_end; ++y) {
        const auto* src = reinterpret_cast<const QRgb*>(source.constScanLine(y - at.y())) + (x_first - at.x());
        auto* dst = reinterpret_cast<QRgb*>(canvas.scanLine(y)) + x_first;
        const int count = x_end - x_first;
        if (opaque) {
            std::memcpy(dst, src, sizeof(QRgb) * count);
            continue;
        }
        for (int i = 0; i < count; ++i) {
            const std::uint32_t a = qAlpha(src[i]), keep = 255 - a;
            // The two weights add up to 255, which keeps the sum within the range div_255 is exact
            // for.
            auto mix = [&](int under, int over) { return static_cast<int>(div_255(under * keep + over * a)); };
            dst[i] = qRgb(mix(qRed(dst[i]), qRed(src[i])), mix(qGreen(dst[i]), qGreen(src[i])),
                          mix(qBlue(dst[i]), qBlue(src[i])));
        }
    }
}

QImage blend_pictures(const QImage& from, const QImage& to, int step, int steps) {
    if (from.size() != to.size()) throw std::invalid_argument("Cannot blend pictures of different sizes.");
    if (steps < 1 || steps > kMaxSteps || step < 0 || step > steps) {
        throw std::invalid_argument("Blend step " + std::to_string(step) + " of " + std::to_string(steps) +
                                    " is out of range.");
    }
    const QImage a = from.convertToFormat(QImage::Format_RGB32);
    const QImage b = to.convertToFormat(QImage::Format_RGB32);
    QImage out(a.size(), QImage::Format_RGB32);
    if (out.isNull()) throw std::runtime_error("Not enough memory for a picture.");
    const std::uint32_t weight_from = steps - step, weight_to = step;
    // Rounded up, because rounding down would lose exact results: with 3 steps, 765 × 349526
    // shifts down to 255, while 765 × 349525 would give 254.
    const std::uint32_t reciprocal = ((1u << kShift) + steps - 1) / steps;
    const int bytes = a.width() * 4;
    for (int y = 0; y < a.height(); ++y) {
        const std::uint8_t* pa = a.constScanLine(y);
        const std::uint8_t* pb = b.constScanLine(y);
        std::uint8_t* po = out.scanLine(y);
        for (int i = 0; i < bytes; ++i) {
            const std::uint32_t sum = pa[i] * weight_from + pb[i] * weight_to;
            po[i] = static_cast<std::uint8_t>((sum * reciprocal) >> kShift);
        }
    }
    return out;
}

}  // namespace kestrune
