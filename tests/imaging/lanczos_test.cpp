// Our Lanczos resampling against Pillow's LANCZOS on generated pictures, and the fit geometry.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include <QImage>

#include "imaging/lanczos.h"
#include "imaging/scaling.h"
#include "imaging/pillow_runner.h"
#include "support/temp_dir.h"
#include "support/test_paths.h"

namespace kestrune {
namespace {

// Gradients, hard edges and noise: the edges drive the filter's lobes into clipping, the noise
// makes every weight count.
QImage test_picture(int width, int height, bool alpha) {
    QImage picture(width, height, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    // The seed depends on the size alone, so each size has its own noise and repeats it in every
    // run. Unsigned arithmetic wraps by definition, which the generator below relies on.
    std::uint32_t seed = 12345u + width * 31u + height;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            seed = seed * 1103515245u + 12345u;
            // Takes six bits from the upper half, giving 0 to 63, because the low bits of such a
            // generator repeat after few steps.
            const int noise = static_cast<int>((seed >> 16) & 0x3f);
            // Noise can push the gradient past 255, where the mask wraps it: 255 + 10 becomes 9,
            // one more hard edge. The max keeps a picture one pixel wide from dividing by zero.
            const int r = (x * 255 / std::max(1, width - 1) + noise) & 0xff;
            // Cells 7 pixels wide and 5 high alternate between 250 and 5, close to both ends of
            // the range.
            const int g = ((x / 7 + y / 5) % 2) ? 250 : 5;
            const int b = (y * 255 / std::max(1, height - 1)) ^ noise;
            int a = 255;
            // The left quarter is fully transparent but keeps its colours, so a resize that weighs
            // hidden colours differently from Pillow shows at that boundary. Elsewhere alpha
            // climbs with y and is capped: at height 200 it reaches 255 by row 170 even without
            // noise.
            if (alpha) a = (x < width / 4) ? 0 : std::min(255, (y * 300) / std::max(1, height) + noise);
            picture.setPixel(x, y, qRgba(r, g, b & 0xff, a));
        }
    }
    return picture;
}

// Differences in channel levels, from 0 to 255: the mean over all compared channels and the worst
// single one.
struct Difference {
    double mean = 0;
    int largest = 0;
};

// Both pictures must have the same size, since the loops follow `ours` alone, and at least one
// pixel, since the mean divides by the count.
Difference compare(const QImage& ours, const QImage& theirs, bool alpha) {
    const QImage::Format format = alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32;
    // One common format without premultiplied colours makes the channel values directly
    // comparable.
    const QImage a = ours.convertToFormat(format), b = theirs.convertToFormat(format);
    Difference difference;
    std::int64_t total = 0, count = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            const int channels[][2] = {{qRed(p), qRed(q)}, {qGreen(p), qGreen(q)}, {qBlue(p), qBlue(q)}, {qAlpha(p), qAlpha(q)}};
            // Alpha counts only where the case uses it. In an opaque picture it would add a zero
            // difference per pixel and pull the mean down by a quarter.
            for (int c = 0; c < (alpha ? 4 : 3); ++c) {
                const int d = std::abs(channels[c][0] - channels[c][1]);
                total += d;
                ++count;
                difference.largest = std::max(difference.largest, d);
            }
        }
    }
    difference.mean = static_cast<double>(total) / count;
    return difference;
}

struct PillowCase {
    const char* name;
    QSize source;
    bool alpha;
    QSize target;
    bool cover;  // centred crop with a fractional box instead of a plain resize
};

TEST(LanczosResize, MatchesPillow) {
    const auto python = test::pillow_python();
    // A missing Pillow fails the test instead of skipping it.
    ASSERT_TRUE(python) << "python3 with PIL (Debian python3-pil, installed by scripts/setup) is needed";
    // The cover cases are chosen so that the crop box is not whole: 128x98 out of 800x400 needs
    // 400 * 128 / 98 = 522.4 source columns, and 320x245 out of 600x540 needs 600 * 245 / 320 =
    // 459.4 rows.
    const PillowCase cases[] = {
        {"shrink RGB", {640, 360}, false, {201, 113}, false},
        {"enlarge RGB", {37, 23}, false, {300, 170}, false},
        {"shrink RGBA", {300, 200}, true, {97, 61}, false},
        {"enlarge RGBA", {20, 15}, true, {111, 77}, false},
        {"wider and shorter", {100, 300}, false, {250, 70}, false},
        {"one pixel to many", {1, 1}, true, {64, 40}, false},
        {"cover, cut at the sides", {800, 400}, false, {128, 98}, true},
        {"cover, cut top and bottom", {600, 540}, true, {320, 245}, true},
    };
    // One Python run for all cases: its start-up is most of the cost.
    test::TempDir dir;
    // The script's path comes first, followed by five arguments per case: mode, input, output,
    // width and height. The script depends on this order.
    QStringList jobs{test::source_file("tests/imaging/pillow_reference.py")};
    std::vector<QImage> sources;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const PillowCase& c = cases[i];
        // Kept in memory for our own resize later. PNG is lossless, so Python reads the same
        // pixels from the saved copy.
        sources.push_back(test_picture(c.source.width(), c.source.height(), c.alpha));
        const QString input = QString::fromStdString((dir / ("in" + std::to_string(i) + ".png")).string());
        ASSERT_TRUE(sources.back().save(input));
        jobs << (c.cover ? "cover" : "resize") << input
             << QString::fromStdString((dir / ("out" + std::to_string(i) + ".png")).string())
             << QString::number(c.target.width()) << QString::number(c.target.height());
    }
    QString error;
    ASSERT_TRUE(test::run_python(*python, jobs, &error)) << error.toStdString();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const PillowCase& c = cases[i];
        SCOPED_TRACE(c.name);
        const QImage theirs(QString::fromStdString((dir / ("out" + std::to_string(i) + ".png")).string()));
        const QImage ours = c.cover ? cover_crop(sources[i], c.target) : lanczos_resize(sources[i], c.target);
        // Sizes are settled before compare, which reads both pictures at the same coordinates.
        ASSERT_EQ(ours.size(), c.target);
        ASSERT_EQ(theirs.size(), c.target);
        EXPECT_EQ(ours.hasAlphaChannel(), c.alpha);
        const Difference d = compare(ours, theirs, c.alpha);
        // The two may round differently, so equality is not asked for: one level on average and
        // eight at the worst pixel are allowed.
        EXPECT_LE(d.mean, 1.0);
        EXPECT_LE(d.largest, 8);
        std::printf("%-28s mean %.4f, largest %d\n", c.name, d.mean, d.largest);
    }
}

TEST(LanczosResize, RefusesAnEmptySizeOrPicture) {
    EXPECT_THROW(lanczos_resize(QImage(), {10, 10}), std::invalid_argument);
    EXPECT_THROW(lanczos_resize(test_picture(4, 4, false), {0, 10}), std::invalid_argument);
}

// The side that is relatively longer fills the box and the other follows by the same factor:
// 1000x7 in 720x420 gives 7 * 720 / 1000 = 5.04, so 5. A result under half a pixel is raised to 1,
// as with 100000x1, where the height would be 0.0072.
TEST(FitSize, KeepsTheAspectRatioAndRoundsToTheNearestPixel) {
    struct Case {
        QSize picture, box, expected;
    } cases[] = {
        {{100, 50}, {700, 420}, {700, 350}},   // relatively wider: the width fills
        {{50, 100}, {700, 420}, {210, 420}},   // relatively taller: the height fills
        {{700, 420}, {700, 420}, {700, 420}},  // same ratio
        {{1400, 840}, {700, 420}, {700, 420}},
        {{3, 2}, {700, 420}, {630, 420}},      // 3/2 * 420
        {{1000, 3}, {720, 420}, {720, 2}},     // 2.16 rounds down
        {{1000, 7}, {720, 420}, {720, 5}},     // 5.04
        {{4, 1}, {2, 2}, {2, 1}},              // 0.5 rounds up
        {{100000, 1}, {720, 420}, {720, 1}},   // never below one pixel
        {{1, 100000}, {720, 420}, {1, 420}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fit_size(c.picture, c.box), c.expected) << c.picture.width() << "x" << c.picture.height();
    }
}

TEST(ShrinkToFit, NeverEnlarges) {
    const QImage small = test_picture(200, 100, true);
    EXPECT_EQ(shrink_to_fit(small, {360, 360}).size(), QSize(200, 100));
    EXPECT_EQ(shrink_to_fit(test_picture(720, 400, true), {360, 360}).size(), QSize(360, 200));
    // The same picture and box through fit_within grow by 1.8, which shows that refusing to
    // enlarge belongs to shrink_to_fit alone.
    EXPECT_EQ(fit_within(small, {360, 360}).size(), QSize(360, 180));
}

}  // namespace
}  // namespace kestrune
