// Pasting by alpha and the cross-fade blend.
#include <gtest/gtest.h>

#include <QImage>

#include "imaging/compose.h"

namespace kestrune {
namespace {

TEST(PasteByAlpha, BlendsByThePicturesOwnAlphaAndClipsAtTheEdges) {
    // The canvas has columns 0 to 3. A picture three wide pasted at column 2 would cover 2 to 4,
    // so its last column has to be dropped.
    QImage canvas = solid_picture({4, 3}, qRgb(0x18, 0x24, 0x47));
    QImage picture(3, 2, QImage::Format_ARGB32);
    picture.fill(qRgba(200, 100, 0, 255));
    picture.setPixel(0, 0, qRgba(255, 255, 255, 0));    // transparent: canvas shows
    picture.setPixel(1, 0, qRgba(255, 255, 255, 128));  // half
    paste_by_alpha(canvas, picture, {2, 1});            // the right column falls outside

    EXPECT_EQ(canvas.pixel(2, 1), qRgb(0x18, 0x24, 0x47));
    // (24 * 127 + 255 * 128) / 255 = 139.9 -> 140; (36 * 127 + 255 * 128) / 255 = 145.9 -> 146;
    // (71 * 127 + 255 * 128) / 255 = 163.4 -> 163
    EXPECT_EQ(canvas.pixel(3, 1), qRgb(140, 146, 163));
    // Picture pixel (0, 1) is opaque and replaces the canvas colour completely.
    EXPECT_EQ(canvas.pixel(2, 2), qRgb(200, 100, 0));
    // Left of the pasted area nothing may change.
    EXPECT_EQ(canvas.pixel(1, 2), qRgb(0x18, 0x24, 0x47));
    EXPECT_EQ(canvas.pixel(0, 0), qRgb(0x18, 0x24, 0x47));
}

TEST(BlendPictures, DropsTheFractionForEveryPairOfValues) {
    // Every pair of channel values: from = x, to = y.
    QImage from(256, 256, QImage::Format_RGB32), to(256, 256, QImage::Format_RGB32);
    // Red runs through all 65536 pairs. Green and blue use mirrored values, so channels mixed up
    // with each other would show.
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x) {
            from.setPixel(x, y, qRgb(x, 255 - x, x));
            to.setPixel(x, y, qRgb(y, y, 255 - y));
        }
    }
    // 12 does not divide most products evenly, which exercises the rounding; 64 is the largest
    // count accepted, as 65 is refused in the next test.
    for (int steps : {12, 64}) {
        for (int step = 0; step <= steps; ++step) {
            const QImage frame = blend_pictures(from, to, step, steps);
            for (int y = 0; y < 256; ++y) {
                for (int x = 0; x < 256; ++x) {
                    const QRgb a = from.pixel(x, y), b = to.pixel(x, y), got = frame.pixel(x, y);
                    // Integer division in C++ cuts towards zero, so a negative product with a
                    // remainder needs one less to round down. From 10 to 5 at step 1 of 12: -5 /
                    // 12 gives 0, the remainder is -5, so the result is 9 (exactly 9.58).
                    auto expected = [&](int p, int q) { return p + (q - p) * step / steps + ((q - p) * step % steps < 0 ? -1 : 0); };
                    ASSERT_EQ(qRed(got), expected(qRed(a), qRed(b))) << step << "/" << steps << " " << x << "," << y;
                    ASSERT_EQ(qGreen(got), expected(qGreen(a), qGreen(b)));
                    ASSERT_EQ(qBlue(got), expected(qBlue(a), qBlue(b)));
                }
            }
        }
    }
    // Both ends must give back the input pictures exactly, without a trace of the other.
    EXPECT_EQ(blend_pictures(from, to, 0, 12), from);
    EXPECT_EQ(blend_pictures(from, to, 12, 12), to);
}

TEST(BlendPictures, RefusesMismatchedSizesAndSteps) {
    const QImage a = solid_picture({4, 4}, qRgb(0, 0, 0));
    // Each call breaks one rule: heights 4 and 5 differ, step 13 lies beyond 12, and 65 steps
    // exceed the limit.
    EXPECT_THROW(blend_pictures(a, solid_picture({4, 5}, qRgb(0, 0, 0)), 1, 12), std::invalid_argument);
    EXPECT_THROW(blend_pictures(a, a, 13, 12), std::invalid_argument);
    EXPECT_THROW(blend_pictures(a, a, 1, 65), std::invalid_argument);
}

}  // namespace
}  // namespace kestrune
