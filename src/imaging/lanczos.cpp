/*
 * Resamples a picture in two one-dimensional passes driven by precomputed weight tables.
 * lanczos_resize converts to 32-bit pixels, premultiplies colour if some pixel is not opaque, and
 * runs the horizontal pass over just the rows the vertical pass will read. The vertical pass then
 * finishes the picture and the premultiplication is undone. A pass is skipped when its axis needs
 * no change. The vertical table counts rows of the full source, so the offset of the first kept
 * row has to travel with the intermediate picture.
 */
#include "imaging/lanczos.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <stdexcept>
#include <vector>

namespace kestrune {

namespace {

// Weights are fixed point with 22 fraction bits: 8 bits of sample, 2 bits of headroom for the
// filter's negative lobes and overshoot.
constexpr int kPrecisionBits = 32 - 8 - 2;
// One half in fixed point: sums start from it so that the shift in clip8 rounds to nearest instead
// of down.
constexpr int kHalf = 1 << (kPrecisionBits - 1);
constexpr double kSupport = 3.0;

// At zero the formula would be 0 / 0, so the limit value 1 is returned directly.
double sinc(double x) {
    if (x == 0.0) return 1.0;
    x *= std::numbers::pi;
    return std::sin(x) / x;
}

// The second, three times wider sinc is the window that fades the first one out towards ±3, where
// the filter is cut off.
double lanczos3(double x) { return (x >= -kSupport && x < kSupport) ? sinc(x) * sinc(x / kSupport) : 0.0; }

// Negative lobes can push a sum below 0 or above 255 beside a sharp edge; without the clamp such
// values would wrap round to the opposite brightness.
std::uint8_t clip8(int sum) {
    const int value = sum >> kPrecisionBits;
    return static_cast<std::uint8_t>(std::clamp(value, 0, 255));
}

// For each output sample along one axis: the source samples it reads and their weights.
struct Weights {
    int taps = 0;                 // weight slots reserved per output sample
    std::vector<int> first;       // first source sample read
    std::vector<int> count;       // number of source samples read
    // The weights of output sample n start at k[n * taps]; slots past count[n] stay zero and are
    // not read.
    std::vector<std::int32_t> k;  // `taps` fixed-point weights per output sample
};

// `in0` and `in1` bound the source region. They are single precision on purpose: the reference
// implementation keeps the region in floats, and its pixels depend on that rounding.
Weights lanczos_weights(int in_size, float in0, float in1, int out_size) {
    const float span = in1 - in0;
    const double scale = static_cast<double>(span) / out_size;
    // When shrinking, the filter widens with the scale so that source pixels are not skipped; when
    // enlarging it keeps its natural width. Shrinking 400 pixels to 100 gives scale 4, support 12
    // and 25 taps, while enlarging gives support 3 and 7 taps.
    const double filter_scale = std::max(scale, 1.0);
    const double support = kSupport * filter_scale;

    Weights weights;
    weights.taps = static_cast<int>(std::ceil(support)) * 2 + 1;
    weights.first.resize(out_size);
    weights.count.resize(out_size);
    weights.k.assign(static_cast<std::size_t>(out_size) * weights.taps, 0);
    std::vector<double> raw(weights.taps);
    for (int out = 0; out < out_size; ++out) {
        // Pixel centres lie at half coordinates. Enlarging 4 pixels to 8, output 0 has its centre
        // at 0.25, and its window is cut at the picture edge to source samples 0 to 2.
        const double center = in0 + (out + 0.5) * scale;
        const int lo = std::max(static_cast<int>(center - support + 0.5), 0);
        const int hi = std::min(static_cast<int>(center + support + 0.5), in_size);
        const int count = std::max(hi - lo, 0);
        double total = 0.0;
        for (int i = 0; i < count; ++i) {
            raw[i] = lanczos3((i + lo - center + 0.5) / filter_scale);
            total += raw[i];
        }
        std::int32_t* k = &weights.k[static_cast<std::size_t>(out) * weights.taps];
        for (int i = 0; i < count; ++i) {
            // Dividing by the total makes the weights add up to 1, so flat areas keep their
            // brightness even where the edge cut the window short.
            const double w = total != 0.0 ? raw[i] / total : raw[i];
            const double fixed = w * (1 << kPrecisionBits);
            // The cast drops the fraction towards zero, so the half is added away from zero: -7.6
            // becomes -8.1 and then -8.
            k[i] = static_cast<std::int32_t>(w < 0 ? fixed - 0.5 : fixed + 0.5);
        }
        weights.first[out] = lo;
        weights.count[out] = count;
    }
    return weights;
}

// Pillow's rounding for premultiplying: (a * b + 128) / 255 done with shifts.
std::uint32_t mul_div_255(std::uint32_t a, std::uint32_t b) {
    const std::uint32_t t = a * b + 128;
    return ((t >> 8) + t) >> 8;
}

bool fully_opaque(const QImage& picture) {
    for (int y = 0; y < picture.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            if (qAlpha(row[x]) != 255) return false;
        }
    }
    return true;
}

// Weighting colour by alpha keeps the hidden colour of transparent pixels from bleeding into their
// visible neighbours during the passes.
void premultiply(QImage& picture) {
    for (int y = 0; y < picture.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            const std::uint32_t a = qAlpha(row[x]);
            row[x] = qRgba(mul_div_255(qRed(row[x]), a), mul_div_255(qGreen(row[x]), a),
                           mul_div_255(qBlue(row[x]), a), a);
        }
    }
}

void unpremultiply(QImage& picture) {
    for (int y = 0; y < picture.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            const int a = qAlpha(row[x]);
            // Alpha 0 would divide by zero, and alpha 255 leaves the colour as it is.
            if (a == 0 || a == 255) continue;
            // The division drops the fraction, so 200 at alpha 128 is stored as 100 and comes back
            // as 199. The cap is needed because filter overshoot can leave a colour larger than
            // its alpha.
            auto undo = [a](int c) { return std::min(255 * c / a, 255); };
            row[x] = qRgba(undo(qRed(row[x])), undo(qGreen(row[x])), undo(qBlue(row[x])), a);
        }
    }
}

// Rows [row_first, row_first + out.height()) of `in`, each resampled to out.width() pixels.
void horizontal_pass(const QImage& in, int row_first, const Weights& weights, QImage& out) {
    const int width = out.width();
    for (int y = 0; y < out.height(); ++y) {
        const auto* src = reinterpret_cast<const std::uint32_t*>(in.constScanLine(row_first + y));
        auto* dst = reinterpret_cast<std::uint32_t*>(out.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const std::int32_t* k = &weights.k[static_cast<std::size_t>(x) * weights.taps];
            const std::uint32_t* p = src + weights.first[x];
            // One sum per byte of the pixel; s3 takes the highest byte, the alpha in ARGB32, so
            // opacity is filtered with the same weights as colour.
            int s0 = kHalf, s1 = kHalf, s2 = kHalf, s3 = kHalf;
            for (int i = 0, n = weights.count[x]; i < n; ++i) {
                const std::uint32_t v = p[i];
                s0 += static_cast<int>(v & 0xff) * k[i];
                s1 += static_cast<int>((v >> 8) & 0xff) * k[i];
                s2 += static_cast<int>((v >> 16) & 0xff) * k[i];
                s3 += static_cast<int>(v >> 24) * k[i];
            }
            dst[x] = std::uint32_t{clip8(s0)} | std::uint32_t{clip8(s1)} << 8 | std::uint32_t{clip8(s2)} << 16 |
                     std::uint32_t{clip8(s3)} << 24;
        }
    }
}

// Each output row is a weighted sum of whole input rows; channels are independent, so the
// rows are treated as plain byte arrays, which the compiler vectorises.
void vertical_pass(const QImage& in, const Weights& weights, int row_offset, QImage& out) {
    const int bytes = out.width() * 4;
    std::vector<int> sums(bytes);
    for (int y = 0; y < out.height(); ++y) {
        // Each output row needs fresh sums, again starting from the rounding half.
        std::fill(sums.begin(), sums.end(), kHalf);
        const std::int32_t* k = &weights.k[static_cast<std::size_t>(y) * weights.taps];
        for (int i = 0, n = weights.count[y]; i < n; ++i) {
            // Subtracting row_offset turns a full-source row number into a row of `in`: with an
            // offset of 40, source row 42 is row 2.
            const std::uint8_t* src = in.constScanLine(weights.first[y] - row_offset + i);
            const int w = k[i];
            for (int b = 0; b < bytes; ++b) sums[b] += src[b] * w;
        }
        std::uint8_t* dst = out.scanLine(y);
        for (int b = 0; b < bytes; ++b) dst[b] = clip8(sums[b]);
    }
}

}  // namespace

QImage lanczos_resize(const QImage& picture, QSize size) {
    return lanczos_resize(picture, size, QRectF(0, 0, picture.width(), picture.height()));
}

QImage lanczos_resize(const QImage& picture, QSize size, const QRectF& box) {
    if (picture.isNull()) throw std::invalid_argument("Cannot resize an empty picture.");
    if (size.width() <= 0 || size.height() <= 0) {
        throw std::invalid_argument("Cannot resize a picture to " + std::to_string(size.width()) + " x " +
                                    std::to_string(size.height()) + " pixels.");
    }
    const bool has_alpha = picture.hasAlphaChannel();
    const QImage::Format format = has_alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32;
    QImage source = picture.convertToFormat(format);

    const auto x0 = static_cast<float>(box.left()), x1 = static_cast<float>(box.right());
    const auto y0 = static_cast<float>(box.top()), y1 = static_cast<float>(box.bottom());
    // An axis is left alone only when the box starts at 0 and ends at the target size, and that
    // size is also the source's. A crop of the same size as the target but shifted sideways still
    // needs the pass.
    const bool need_horizontal = size.width() != source.width() || x0 != 0.0f || x1 != size.width();
    const bool need_vertical = size.height() != source.height() || y0 != 0.0f || y1 != size.height();
    if (!need_horizontal && !need_vertical) return source;

    // Premultiplying an opaque picture changes nothing, so it is skipped, and so is undoing it.
    const bool premultiplied = has_alpha && !fully_opaque(source);
    // The caller's picture is not altered even if `source` shares its pixels, because QImage
    // detaches on the first scanLine call.
    if (premultiplied) premultiply(source);

    // Built even when only the horizontal pass runs, because it decides which rows that pass
    // produces. Windows move down with the output row, so the first and last entries bound all
    // rows read. With an unchanged height they span the full picture, and the horizontal result is
    // then complete by itself.
    const Weights vertical = lanczos_weights(source.height(), y0, y1, size.height());
    const int row_first = vertical.first.front();
    const int row_last = vertical.first.back() + vertical.count.back();

    QImage result = source;
    int row_offset = 0;
    if (need_horizontal) {
        const Weights horizontal = lanczos_weights(source.width(), x0, x1, size.width());
        QImage rows(size.width(), row_last - row_first, format);
        if (rows.isNull()) throw std::runtime_error("Not enough memory to resize the picture.");
        horizontal_pass(source, row_first, horizontal, rows);
        result = rows;
        row_offset = row_first;
    }
    if (need_vertical) {
        QImage out(result.width(), size.height(), format);
        if (out.isNull()) throw std::runtime_error("Not enough memory to resize the picture.");
        vertical_pass(result, vertical, row_offset, out);
        result = out;
    }
    if (premultiplied) unpremultiply(result);
    return result;
}

}  // namespace kestrune
