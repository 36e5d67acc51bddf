/*
 * Draws the launcher's background picture, logo, header and footer into an unseen or briefly shown
 * window and checks the result pixel by pixel. A test writes pictures into a temporary resource
 * folder, builds a LauncherBackground with make(), calls load(), which captures the messages
 * printed on standard output, and reads the drawn pixmap back with shown(). Plain black pictures
 * let ink_box() measure text, and a magenta logo lets colour_box() find it. Window, language state
 * and label belong to the fixture, so a test that changes one of them affects what its later steps
 * see.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFontInfo>
#include <QLabel>
#include <QMoveEvent>
#include <QProcess>
#include <QResizeEvent>
#include <QSet>
#include <QTest>

#include "support/modal_driver.h"
#include "support/temp_dir.h"
#include "update/launcher_state.h"
#include "window/background_artwork.h"
#include "window/background_fonts.h"
#include "window/background_text.h"
#include "window/launcher_background.h"

namespace kestrune {
namespace {

// Pixels are compared as whole 32-bit values, so the opaque alpha byte has to be part of the
// constants.
constexpr QRgb kBlack = 0xff000000u;
constexpr QRgb kMagenta = 0xffff00ffu;

QImage solid(QSize size, QRgb colour, QImage::Format format = QImage::Format_RGB32) {
    QImage picture(size, format);
    picture.fill(colour);
    return picture;
}

// ASSERT_TRUE needs a function returning void, and on failure it leaves only this helper: the
// failure is recorded but the calling test goes on.
void save(const QImage& picture, const std::filesystem::path& file) {
    ASSERT_TRUE(picture.save(QString::fromStdString(file.string()))) << file;
}

// Bounding box of the pixels inside `area` that differ from `background` (and from `except`).
QRect ink_box(const QImage& picture, QRect area, QRgb background, QRgb except = kBlack) {
    // A null rectangle is neutral for |=, so the first hit sets the box, and a picture without
    // hits gives an empty one.
    QRect box;
    // Clipping keeps pixel() within the picture when the area reaches beyond it.
    area &= picture.rect();
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb pixel = picture.pixel(x, y);
            if (pixel != background && pixel != except) box |= QRect(x, y, 1, 1);
        }
    return box;
}

// Matches the colour exactly, so edge pixels blended by scaling are left out; tests on scaled
// bands therefore allow a small tolerance.
QRect colour_box(const QImage& picture, QRgb colour) {
    QRect box;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (picture.pixel(x, y) == colour) box |= QRect(x, y, 1, 1);
    return box;
}

QByteArray png_bytes(const QImage& picture) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return bytes;
}

// A locator that finds nothing, for tests where the typeface does not matter or where the fallback
// font is the subject.
std::optional<QFont> no_font(const std::string&, int) { return std::nullopt; }

class Background : public ::testing::Test {
protected:
    Background() {
        window.resize(1280, 980);
        // A valid logo is in place from the start, because a missing or bad one prints a message
        // and would break the tests that expect empty output.
        save(solid({60, 60}, kMagenta, QImage::Format_ARGB32), resources / "logo.png");
    }

    // delay_ms is the quiet time after the last move or resize before the picture is drawn again.
    LauncherBackground make(FontLocator fonts = system_font_locator(), int delay_ms = 80) {
        return LauncherBackground(&window, state, delay_ms, resources.path(), std::move(fonts));
    }
    // Loads with standard output captured; gives what was written.
    std::string load(LauncherBackground& background) {
        testing::internal::CaptureStdout();
        // The label stays nullptr when no picture could be loaded.
        label = background.load_launcher_background();
        return testing::internal::GetCapturedStdout();
    }
    QImage shown(const LauncherBackground& background) const { return background.bg_tk().toImage(); }

    test::TempDir resources;
    QWidget window;
    std::shared_ptr<LauncherState> state = std::make_shared<LauncherState>("fr");
    QLabel* label = nullptr;
};

TEST_F(Background, PicksTheFirstExtensionInOrder) {
    struct Case {
        std::vector<std::string> present;
        std::string chosen;
    };
    // The lists are deliberately not in order of preference, which is .png, .jpg, .jpeg, .gif. The
    // last case holds names that must not be accepted.
    const Case cases[] = {{{".gif", ".jpg", ".png"}, ".png"},
                          {{".jpeg", ".jpg"}, ".jpg"},
                          {{".gif", ".jpeg"}, ".jpeg"},
                          {{".gif"}, ".gif"},
                          {{".webp", ".PNGX"}, ""}};
    for (const Case& c : cases) {
        test::TempDir folder;
        // The content is no picture: finding goes by name and does not decode.
        for (const auto& extension : c.present) test::write_file(folder / ("bg_lch_1280_980" + extension), "x");
        LauncherBackground background(&window, state, 80, folder.path(), no_font);
        const auto found = background.find_launcher_background();
        if (c.chosen.empty()) {
            EXPECT_FALSE(found);
        } else {
            ASSERT_TRUE(found);
            EXPECT_EQ(found->filename().string(), "bg_lch_1280_980" + c.chosen);
        }
    }
}

// The picture's ends in the direction that does not fit are cut off evenly; the other
// direction is kept whole, so marks there show at the window's edges.
TEST_F(Background, CoverCropsEvenlyAndNeverStretches) {
    struct Case {
        QSize size;
        bool cut_sides;  // else top and bottom are cut
    };
    // Covering 1280 x 980 takes the larger of the two scales. 800 x 400 grows by 2.45 to 1960 x
    // 980 and loses 340 px at each side; 600 x 540 grows by about 2.13 to 1280 x 1152 and loses 86
    // px at top and bottom. The scaled 20 px bands are narrower than these cuts, so they vanish
    // completely.
    for (const Case c : {Case{{800, 400}, true}, Case{{600, 540}, false}}) {
        QImage picture = solid(c.size, 0xff00ff00u);
        const int band = 20;
        for (int y = 0; y < c.size.height(); ++y)
            for (int x = 0; x < c.size.width(); ++x) {
                if (x < band) picture.setPixel(x, y, 0xffff0000u);
                if (x >= c.size.width() - band) picture.setPixel(x, y, 0xff0000ffu);
                // The top and bottom bands are painted last and own the corners, so they run
                // across the full width.
                if (y < band) picture.setPixel(x, y, 0xffffff00u);
                if (y >= c.size.height() - band) picture.setPixel(x, y, 0xff00ffffu);
            }
        save(picture, resources / "bg_lch_1280_980.png");
        auto background = make(no_font);
        load(background);
        const QImage drawn = shown(background);
        ASSERT_EQ(drawn.size(), QSize(1280, 980));
        // The points lie a few pixels inside the edges, within a scaled band of 43 or 49 px.
        // Height 490 and column 1100 keep them away from the logo and header at the top left and
        // from the centred footer.
        const QRgb left = drawn.pixel(3, 490), right = drawn.pixel(1276, 490);
        const QRgb top = drawn.pixel(1100, 3), bottom = drawn.pixel(1100, 976);
        if (c.cut_sides) {
            EXPECT_EQ(left, 0xff00ff00u);
            EXPECT_EQ(right, 0xff00ff00u);
            EXPECT_EQ(top, 0xffffff00u);
            EXPECT_EQ(bottom, 0xff00ffffu);
            // 400 px high shown 980 high: the 20 px band grows by the same factor as the width.
            EXPECT_NEAR(colour_box(drawn, 0xffffff00u).height(), 49, 2);
        } else {
            EXPECT_EQ(left, 0xffff0000u);
            EXPECT_EQ(right, 0xff0000ffu);
            EXPECT_EQ(top, 0xff00ff00u);
            EXPECT_EQ(bottom, 0xff00ff00u);
            // 600 px shown 1280 wide: 20 * 1280 / 600 is about 42.7.
            EXPECT_NEAR(colour_box(drawn, 0xffff0000u).width(), 43, 2);
        }
    }
}

TEST_F(Background, DropsTheAlphaChannelAndKeepsColours) {
    // Fully transparent but coloured: blending over black or white would lose 200, 100, 50, so the
    // expected colour shows that alpha is simply discarded. The format must not be premultiplied,
    // or the colour would already be gone here.
    QImage picture = solid({64, 49}, qRgba(200, 100, 50, 0), QImage::Format_ARGB32);
    save(picture, resources / "bg_lch_1280_980.png");
    auto background = make(no_font);
    load(background);
    ASSERT_FALSE(background.bg_original().isNull());
    EXPECT_FALSE(background.bg_original().hasAlphaChannel());
    EXPECT_EQ(background.bg_original().pixel(10, 10), qRgb(200, 100, 50));
}

TEST_F(Background, ShowsTheFirstFrameOfAnAnimatedGif) {
    const auto gif = resources / "bg_lch_1280_980.gif";
    QProcess convert;
    // Qt reads GIF but cannot write it, so an outside tool makes the two frames, red and then
    // blue.
    convert.start("convert",
                  {"-size", "40x30", "xc:#ff0000", "xc:#0000ff", "-loop", "0", QString::fromStdString(gif.string())});
    ASSERT_TRUE(convert.waitForFinished(20000) && convert.exitCode() == 0) << "ImageMagick's convert is needed";
    auto background = make(no_font);
    EXPECT_EQ(load(background), "");
    EXPECT_EQ(background.bg_original().pixel(5, 5), qRgb(255, 0, 0));
}

TEST_F(Background, LogoIsShrunkNeverEnlargedAndMovesTheHeader) {
    struct Case {
        QSize logo, drawn;
        int header_x;
    };
    const FontLocator fonts = system_font_locator();
    const QFont header_font = picture_font(fonts, "arialbd.ttf", 12);
    // A glyph's ink need not start at the text origin, so the expected left edge is the header
    // position plus this offset.
    const int ink_left = text_box(header_font, "Launcher officiel").left();
    save(solid({1280, 980}, kBlack), resources / "bg_lch_1280_980.png");
    std::vector<int> starts;
    // 180 x 90 is halved to 90 x 45 and 60 x 60 keeps its size. The header starts 28 px right of
    // the logo, which itself starts at 24: 24 + 90 + 28 = 142 and 24 + 60 + 28 = 112.
    for (const Case c : {Case{{180, 90}, {90, 45}, 142}, Case{{60, 60}, {60, 60}, 112}}) {
        save(solid(c.logo, kMagenta, QImage::Format_ARGB32), resources / "logo.png");
        auto background = make(fonts);
        EXPECT_EQ(load(background), "");
        const QImage drawn = shown(background);
        EXPECT_EQ(colour_box(drawn, kMagenta), QRect(QPoint(24, 18), c.drawn));
        EXPECT_EQ(header_text_x(c.drawn.width()), c.header_x);
        const QRect text = ink_box(drawn, QRect(24 + c.drawn.width(), 50, 600, 30), kBlack, kMagenta);
        ASSERT_FALSE(text.isEmpty());
        EXPECT_NEAR(text.left(), c.header_x + ink_left, 1);
        starts.push_back(text.left());
    }
    // The ink offset is the same in both drawings and cancels out, so the shift equals the
    // difference in logo width, 90 - 60, without tolerance.
    EXPECT_EQ(starts[0] - starts[1], 30);
}

TEST_F(Background, FooterIsCentredTenPixelsAboveTheBottom) {
    struct Case {
        QSize picture, text;
        QPoint origin;
    };
    // x is half the spare width rounded down, y is height - text height - 10. (1280 - 301) / 2
    // gives 489 and 980 - 12 - 10 gives 958. Rounding goes down for negative values too: (200 -
    // 301) / 2 is -50.5 and becomes -51, where plain integer division would give -50.
    for (const Case c : {Case{{1280, 980}, {301, 12}, {489, 958}}, Case{{1280, 980}, {300, 9}, {490, 961}},
                         Case{{200, 100}, {301, 12}, {-51, 78}}, Case{{1, 1}, {4, 3}, {-2, -12}}})
        EXPECT_EQ(footer_origin(c.picture, c.text), c.origin) << c.text.width();

    save(solid({1280, 980}, kBlack), resources / "bg_lch_1280_980.png");
    auto background = make();
    load(background);
    const QImage drawn = shown(background);
    const QRect footer = ink_box(drawn, QRect(0, 900, 1280, 80), kBlack);
    // The text is placed by its ascender line and measured by its ink; the shadow adds one pixel
    // at the right and at the bottom.
    const QFont font = picture_font(system_font_locator(), "arial.ttf", 9);
    const QRect box = text_box(font, QString::fromStdString(state->tr("footer")));
    const QPoint origin = footer_origin(QSize(1280, 980), box.size());
    EXPECT_EQ(origin.x(), (1280 - box.width()) / 2);
    // The box keeps its own offset from the text origin when translated; the second copy, moved by
    // one pixel, stands for the shadow.
    const QRect expected = box.translated(origin) | box.translated(origin + QPoint(1, 1));
    EXPECT_NEAR(footer.left(), expected.left(), 1);
    EXPECT_NEAR(footer.right(), expected.right(), 1);
    EXPECT_NEAR(footer.top(), expected.top(), 1);
    EXPECT_NEAR(footer.bottom(), expected.bottom(), 1);
}

TEST_F(Background, AFooterWiderThanTheWindowIsDrawnAcrossIt) {
    window.resize(200, 100);
    // The file name stays the same whatever the window size; just the drawing follows the window.
    save(solid({200, 100}, kBlack), resources / "bg_lch_1280_980.png");
    auto background = make();
    EXPECT_EQ(load(background), "");
    const QImage drawn = shown(background);
    ASSERT_EQ(drawn.size(), QSize(200, 100));
    const QRect footer = ink_box(drawn, QRect(0, 70, 200, 30), kBlack);
    // Ink in the first and last column shows that the text is clipped at the window's edges, not
    // shrunk or left out.
    EXPECT_EQ(footer.left(), 0);
    EXPECT_EQ(footer.right(), 199);
}

TEST_F(Background, PicturesThatCannotBeLoadedLeaveNoBackground) {
    QImage picture = solid({300, 200}, 0xff336699u);
    // 300 differing pixels give the compressed data some length, so that cutting the file in half
    // falls inside it.
    for (int i = 0; i < 300; ++i) picture.setPixel(i, i % 200, 0xffffffffu - i);
    const QByteArray png = png_bytes(picture);
    // A PNG that claims 60000 x 60000 pixels: more than the decoder agrees to allocate.
    QByteArray huge = png.left(33);
    huge[16] = huge[20] = 0;
    huge[17] = huge[21] = 0;
    huge[18] = huge[22] = char(0xea);
    huge[19] = huge[23] = 0x60;
    struct Case {
        const char* what;
        QByteArray content;
    };
    const Case cases[] = {{"text", "not a picture at all"},
                          {"empty", ""},
                          {"truncated", png.left(png.size() / 2)},
                          {"huge", huge + png.mid(33)}};
    for (const Case& c : cases) {
        test::write_file(resources / "bg_lch_1280_980.png", c.content.toStdString());
        auto background = make(no_font);
        const std::string out = load(background);
        EXPECT_EQ(out.rfind("Impossible de charger le fond du launcher : ", 0), 0u) << c.what << ": " << out;
        // The failure is told in exactly one line, whatever the decoder's reason.
        EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
        EXPECT_EQ(label, nullptr);
        EXPECT_TRUE(background.bg_original().isNull());
        // No label may stay behind in the window after a failed load.
        EXPECT_TRUE(window.findChildren<QLabel*>().isEmpty()) << c.what;
        background.refresh_launcher_background();  // does nothing, says nothing
    }
    std::filesystem::remove(resources / "bg_lch_1280_980.png");
    auto background = make(no_font);
    // An absent file has its own message, distinct from that for a file that cannot be decoded.
    EXPECT_EQ(load(background), "Aucun fond launcher trouvé.\n");
    EXPECT_EQ(label, nullptr);
}

TEST_F(Background, ArtworkReadAheadDrawsWhatReadingAtLoadDraws) {
    struct Case {
        const char* what;
        QByteArray picture;  // empty: no background file
        bool good_logo;
    };
    // Neighbouring pixels differ in both directions, so a shift or a different scaling between the
    // two ways of reading would show.
    const QImage gradient = [] {
        QImage picture(1280, 980, QImage::Format_RGB32);
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) picture.setPixel(x, y, qRgb(x % 256, y % 256, 90));
        return picture;
    }();
    const Case cases[] = {{"window size", png_bytes(gradient), true},
                          {"cropped", png_bytes(gradient.copy(0, 0, 700, 300)), true},
                          {"bad logo", png_bytes(gradient), false},
                          {"unreadable", "not a picture", true},
                          {"missing", {}, true}};
    const FontLocator fonts = system_font_locator();
    for (const Case& c : cases) {
        std::filesystem::remove(resources / "bg_lch_1280_980.png");
        if (!c.picture.isEmpty()) test::write_file(resources / "bg_lch_1280_980.png", c.picture.toStdString());
        test::write_file(resources / "logo.png",
                         c.good_logo ? png_bytes(solid({60, 60}, kMagenta, QImage::Format_ARGB32)).toStdString() : "?");
        // The object that reads at load time is the reference; the other one must match it in
        // messages, drawing and original picture.
        auto now = make(fonts);
        const std::string said_now = load(now);
        auto ahead = make(fonts);
        ahead.read_ahead();
        // Problems met while reading ahead must still be printed at load, with the same text.
        EXPECT_EQ(load(ahead), said_now) << c.what;
        EXPECT_EQ(shown(ahead), shown(now)) << c.what;
        EXPECT_EQ(ahead.bg_original(), now.bg_original()) << c.what;  // drawing left the original alone
        if (c.picture.isEmpty()) continue;
        window.resize(1000, 700);  // a later drawing reads again, at the new size
        // Called directly, so the comparison does not depend on the redraw delay.
        ahead.refresh_launcher_background();
        now.refresh_launcher_background();
        EXPECT_EQ(shown(ahead), shown(now)) << c.what;
        // The window is shared by the cases, and the next one expects the full size again.
        window.resize(1280, 980);
    }
}

TEST_F(Background, ThinPicturesFillTheWindow) {
    // Covering the window scales the 1 px side by 1280 or 980. Enlarged whole, 1 x 4000 would
    // become 1280 x 5,120,000 pixels, so the part that shows has to be picked before scaling.
    for (const QSize size : {QSize(1, 4000), QSize(4000, 1)}) {
        save(solid(size, 0xff204060u), resources / "bg_lch_1280_980.png");
        auto background = make(no_font);
        EXPECT_EQ(load(background), "");
        const QImage drawn = shown(background);
        ASSERT_EQ(drawn.size(), QSize(1280, 980));
        EXPECT_EQ(drawn.pixel(640, 490), 0xff204060u);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->geometry(), QRect(0, 0, 1280, 980));
    }
}

TEST_F(Background, ABadLogoDropsTheHeaderButNotTheFooter) {
    save(solid({1280, 980}, kBlack), resources / "bg_lch_1280_980.png");
    const QByteArray logo = png_bytes(solid({120, 120}, kMagenta, QImage::Format_ARGB32));
    const std::pair<const char*, std::optional<QByteArray>> cases[] = {
        {"missing", std::nullopt}, {"garbage", QByteArray("GIF89a but not really")}, {"truncated", logo.left(60)}};
    for (const auto& [what, content] : cases) {
        // Removed first so that the "missing" case really has no logo, neither the fixture's nor
        // that of an earlier case.
        std::filesystem::remove(resources / "logo.png");
        if (content) test::write_file(resources / "logo.png", content->toStdString());
        auto background = make();
        const std::string out = load(background);
        EXPECT_EQ(out.rfind("Impossible de dessiner le header sur le fond : ", 0), 0u) << what << ": " << out;
        EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
        const QImage drawn = shown(background);
        // The top 112 rows stay plain black: a bad logo takes the header text with it, while the
        // footer is drawn on its own.
        EXPECT_TRUE(ink_box(drawn, QRect(0, 0, 1280, 112), kBlack).isEmpty()) << what;
        EXPECT_FALSE(ink_box(drawn, QRect(0, 900, 1280, 80), kBlack).isEmpty()) << what;
    }
}

TEST_F(Background, WithoutTheFontFilesTheDefaultFontDrawsSilently) {
    save(solid({1280, 980}, kBlack), resources / "bg_lch_1280_980.png");
    auto background = make(no_font);
    EXPECT_EQ(load(background), "");
    const QImage drawn = shown(background);
    // The area starts at 112, where the header begins beside the fixture's 60 px logo, so the ink
    // found is text and not logo.
    EXPECT_FALSE(ink_box(drawn, QRect(112, 50, 600, 30), kBlack).isEmpty());
    EXPECT_FALSE(ink_box(drawn, QRect(0, 900, 1280, 80), kBlack).isEmpty());
}

TEST(BackgroundFonts, FindsFontFilesByNameOrTheirFamily) {
    // The Arial files resolve to their metric twin through the system's font matching.
    const auto header = system_font_locator()("arialbd.ttf", 12);
    ASSERT_TRUE(header) << "fonts-liberation2 is needed";
    EXPECT_EQ(QFontInfo(*header).family(), "Liberation Sans");
    EXPECT_TRUE(QFontInfo(*header).bold());
    EXPECT_EQ(header->pixelSize(), 12);

    test::TempDir folder;
    // With false, the system's font matching is left out: the empty folder gives nothing, although
    // the same kind of name was resolved above.
    EXPECT_FALSE(system_font_locator({folder.path()}, false)("arial.ttf", 9));
    // The name fits, but the content is no font, so nothing may be returned. Writing it also
    // creates the nested folder that copy_file needs below.
    test::write_file(folder / "nested" / "ARIALBD.TTF", "not a font");
    EXPECT_FALSE(system_font_locator({folder.path()}, false)("arialbd.ttf", 9));
    const std::filesystem::path liberation = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
    ASSERT_TRUE(std::filesystem::exists(liberation));
    std::filesystem::copy_file(liberation, folder / "nested" / "Arial.ttf");
    // Found in a subfolder and despite the different case of the name. The family comes from the
    // file's content, hence Liberation Sans and not Arial.
    const auto regular = system_font_locator({folder.path()}, false)("arial.ttf", 9);
    ASSERT_TRUE(regular);
    EXPECT_EQ(QFontInfo(*regular).family(), "Liberation Sans");
    EXPECT_FALSE(QFontInfo(*regular).bold());
}

TEST_F(Background, RedrawsOnceAfterABurstOfMovesOfTheWindowOnly) {
    save(solid({640, 490}, 0xff102030u), resources / "bg_lch_1280_980.png");
    auto background = make(no_font, 40);
    load(background);
    window.show();  // showing moves and sizes the window: one drawing follows
    QTest::qWait(120);
    // A newly drawn pixmap has a new cache key, so the size of this set counts the different
    // drawings seen.
    QSet<qint64> drawings{background.bg_tk().cacheKey()};
    auto* child = new QWidget(&window);
    for (int i = 0; i < 5; ++i) {
        QMoveEvent child_move(QPoint(i, i), QPoint());
        QCoreApplication::sendEvent(child, &child_move);
        QMoveEvent move(QPoint(10 * i, 10), QPoint());
        // Sent directly, the event arrives at once and does not depend on the window system really
        // moving the window.
        QCoreApplication::sendEvent(&window, &move);
        // 10 ms is shorter than the 40 ms delay, so each move comes before the redraw is due. The
        // five rounds last 50 ms or more, so a delay that was not restarted would have run out and
        // added a second drawing.
        QTest::qWait(10);
        drawings << background.bg_tk().cacheKey();
    }
    EXPECT_EQ(drawings.size(), 1);
    window.resize(1000, 700);
    EXPECT_EQ(label->size(), QSize(1000, 700));  // the label follows at once, the drawing later
    // Looks at the pixmap every few milliseconds for 150 ms, so that an extra drawing in between
    // would be caught and not just the final one.
    for (int i = 0; i < 30; ++i) {
        QTest::qWait(5);
        drawings << background.bg_tk().cacheKey();
    }
    EXPECT_EQ(drawings.size(), 2);
    EXPECT_EQ(background.bg_tk().size(), QSize(1000, 700));

    // Moves of widgets inside the window alone draw nothing.
    for (int i = 0; i < 3; ++i) child->move(i * 5, 0);
    // Longer than the delay, so a redraw set off by the child's moves would have happened by now.
    QTest::qWait(100);
    drawings << background.bg_tk().cacheKey();
    EXPECT_EQ(drawings.size(), 2);
}

TEST_F(Background, ReloadingFollowsTheLanguageAndReplacesTheLabel) {
    save(solid({1280, 980}, kBlack), resources / "bg_lch_1280_980.png");
    auto background = make();
    const QFont footer_font = picture_font(system_font_locator(), "arial.ttf", 9);
    auto footer_width = [&] { return ink_box(shown(background), QRect(0, 900, 1280, 80), kBlack).width(); };
    load(background);
    const int french = footer_width();
    // The shadow, one pixel to the right, makes the ink one pixel wider than the measured text.
    EXPECT_NEAR(french, text_box(footer_font, QString::fromStdString(state->tr("footer"))).width() + 1, 1);

    // The background shares this state, so loading the same object again picks up the new
    // language.
    state->set_current_language("en");
    load(background);
    // No events are processed since load(), so the old label must have left the window by the time
    // it returns, not at some later turn of the event loop.
    EXPECT_EQ(window.findChildren<QLabel*>().size(), 1);
    EXPECT_EQ(window.findChildren<QLabel*>().first(), label);
    EXPECT_NE(footer_width(), french);
    EXPECT_NEAR(footer_width(), text_box(footer_font, QString::fromStdString(state->tr("footer"))).width() + 1, 1);
}

}  // namespace
}  // namespace kestrune
