// The white-border trim on small hand-made pictures.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>

#include <QImage>

#include "imaging/white_trim.h"

namespace kestrune {
namespace {

constexpr QRgb kWhite = 0xfff5f5f5;  // 245 on every channel: the palest colour that is not white yet counts
constexpr QRgb kInk = 0xff204080;

// A picture from rows of characters: '.' white, '#' ink, ' ' fully transparent white,
// '-' almost white (244).
QImage sketch(std::initializer_list<const char*> rows) {
    const int height = static_cast<int>(rows.size());
    // The first row sets the width, so the list needs at least one row and no later row may be
    // shorter than it.
    const int width = static_cast<int>(std::strlen(*rows.begin()));
    QImage picture(width, height, QImage::Format_ARGB32);
    int y = 0;
    for (const char* row : rows) {
        for (int x = 0; x < width; ++x) {
            const char c = row[x];
            // A transparent pixel keeps white colour values, so only its alpha sets it apart. Any
            // character not named here, '-' included, gives red 244 with green and blue at 255:
            // one channel short of the limit.
            picture.setPixel(x, y, c == '.' ? kWhite : c == '#' ? kInk : c == ' ' ? 0x00ffffff : 0xfff4ffff);
        }
        ++y;
    }
    return picture;
}

TEST(WhitePixel, NeedsAllThreeColoursAt245AndSomeOpacity) {
    // The lowest values that still count: 245 on each colour and an alpha of 1.
    EXPECT_TRUE(is_white_pixel(qRgba(245, 245, 245, 1)));
    EXPECT_TRUE(is_white_pixel(qRgb(255, 255, 255)));
    EXPECT_FALSE(is_white_pixel(qRgba(255, 255, 255, 0)));
    // Each colour in turn falls one short while the others are full, so a check that forgot one
    // channel would fail.
    EXPECT_FALSE(is_white_pixel(qRgb(244, 255, 255)));
    EXPECT_FALSE(is_white_pixel(qRgb(255, 244, 255)));
    EXPECT_FALSE(is_white_pixel(qRgb(255, 255, 244)));
}

// An edge row or column goes only when it is white along its whole length. In the first case the
// pixel at (2, 2) is white but stays, because its row and its column both hold ink.
TEST(TrimWhiteBorder, CutsWhiteEdgesOnly) {
    struct Case {
        const char* name;
        QImage picture;
        // Given as x, y, width and height, not as two corners.
        QRect kept;  // region of the original that remains
    } cases[] = {
        {"frame on every side", sketch({".....", ".##..", ".#...", "....."}), {1, 1, 2, 2}},
        {"white along part of an edge stays", sketch({"..###", "#####", "#####"}), {0, 0, 5, 3}},
        {"transparent margin stays", sketch({"     ", " ##. ", "     "}), {0, 0, 5, 3}},
        {"almost white is ink", sketch({"-----", "-...-", "-----"}), {0, 0, 5, 3}},
        {"all white keeps the bottom-right pixel", sketch({"...", "...", "..."}), {2, 2, 1, 1}},
        {"one pixel", sketch({"."}), {0, 0, 1, 1}},
        {"ink in one corner", sketch({"....#", "....."}), {4, 0, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage trimmed = trim_white_border(c.picture);
        ASSERT_EQ(trimmed.size(), c.kept.size());
        EXPECT_EQ(trimmed, c.picture.copy(c.kept));
    }
}

}  // namespace
}  // namespace kestrune
