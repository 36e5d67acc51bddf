// The window on screens of every size: scaled down uniformly when the work area cannot hold
// 1280 x 980, exactly as laid out when it can. tests/window/screen_fit.test.sh runs the ScreenFit
// cases under Xvfb on a table of real screens; on their own they use whatever screen there is.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFrame>
#include <QImageReader>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <vector>

#include "foundation/locations.h"
#include "imaging/scaling.h"
#include "platform/paths.h"
#include "support/env_guard.h"
#include "support/modal_driver.h"
#include "support/temp_dir.h"
#include "support/window_timings.h"
#include "update/outcome_rows.h"
#include "widgets/button_look.h"
#include "widgets/center_window.h"
#include "widgets/ui_scale.h"
#include "window/kestrune_launcher.h"
#include "window/launcher_background.h"
#include "window/launcher_panel.h"

namespace kestrune {
namespace {

QSize size_at(double factor) {
    return {int(std::lround(kLauncherSize.width() * factor)), int(std::lround(kLauncherSize.height() * factor))};
}

TEST(FitScale, ShrinksOnlyWhenTheWorkAreaCannotHoldTheWindow) {
    struct Case {
        QSize work_area;
        bool whole;
    };
    const Case cases[] = {
        {{1366, 728}, false},   // 1366 x 768 laptop, taskbar out
        {{1280, 672}, false},   // 1280 x 720, taskbar out
        {{1280, 720}, false},   // 1920 x 1080 at 150 %
        {{1279, 1024}, false},  // one pixel too narrow
        {{1280, 979}, false},   // one pixel too short
        {{1280, 980}, true},    // exactly enough
        {{1280, 1024}, true},  {{1920, 1080}, true}, {{2560, 1440}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.work_area.width() << "x" << c.work_area.height());
        const double factor = fit_scale(c.work_area);
        if (c.whole) {
            EXPECT_EQ(factor, 1.0);
            continue;
        }
        ASSERT_LT(factor, 1.0);
        const QSize window = size_at(factor);
        const QSize room = c.work_area - kFitMargin;
        EXPECT_LE(window.width(), room.width());
        EXPECT_LE(window.height(), room.height());
        // The largest window that fits: it touches the margin on one side.
        EXPECT_TRUE(room.width() - window.width() <= 1 || room.height() - window.height() <= 1);
    }
}

TEST(FitScale, CentresInTheWorkAreaNeverAboveIt) {
    const QRect below_a_top_bar(0, 28, 1366, 712);
    EXPECT_EQ(origin_in_work_area(below_a_top_bar, 888, 680), QPoint(239, 28 + 16));
    // Taller or wider than the work area: its top-left corner stays inside.
    EXPECT_EQ(origin_in_work_area(below_a_top_bar, 1400, 900), QPoint(0, 28));
    EXPECT_EQ(origin_in_work_area(QRect(100, 0, 800, 600), 401, 300), QPoint(100 + 199, 150));
}

QSize in_screen_pixels(QSize size, double ratio) {
    return {int(std::lround(size.width() * ratio)), int(std::lround(size.height() * ratio))};
}

QRect on_screen(const QWidget* widget) { return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size()); }

// Within a pixel of `expected` taken at `factor`: the layout kept its proportions.
bool near_scaled(const QRect& actual, const QRect& expected, double factor) {
    const auto within = [factor](int got, int full) { return std::abs(got - full * factor) <= 1.0; };
    return within(actual.x(), expected.x()) && within(actual.y(), expected.y()) &&
           within(actual.width(), expected.width()) && within(actual.height(), expected.height());
}

void expect_scaled(const QRect& actual, const QRect& expected, double factor, const char* what) {
    EXPECT_TRUE(near_scaled(actual, expected, factor))
        << what << " at " << actual.x() << "," << actual.y() << " " << actual.width() << "x" << actual.height();
}

// Where each of the resource folder's mascots sits in the launcher panel at full size.
std::vector<QRect> mascot_places() {
    const QDir folder(QString::fromStdString(path_to_utf8(resource_path("launcher_mascotte"))));
    std::vector<QRect> places;
    for (const QString& name : folder.entryList({"*.png"}, QDir::Files)) {
        const QSize picture = QImageReader(folder.filePath(name)).size();
        const QSize full = picture.width() <= 360 && picture.height() <= 360 ? picture : fit_size(picture, {360, 360});
        places.emplace_back((420 - full.width()) / 2, 730 - 1 - full.height(), full.width(), full.height());
    }
    return places;
}

// The launcher opened as the entry point opens it, on the screen the platform has.
class ScreenFit : public ::testing::Test {
protected:
    ScreenFit() {
        env.set("LC_ALL", "fr_FR.UTF-8");
        static bool registered = false;
        if (!registered) register_push_button_defaults(*qApp);
        registered = true;
        fit_ui_scale_to_screen();
        window = std::make_unique<KestruneLauncher>(test::window_without_network());
        EXPECT_TRUE(test::wait_until([&] { return window->isVisible(); }));
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    ~ScreenFit() override {
        window.reset();
        set_ui_scale(1);
    }

    test::EnvGuard env;
    test::TempLocations where;
    std::unique_ptr<KestruneLauncher> window;
};

TEST_F(ScreenFit, TheWindowAndItsControlsLieOnTheScreen) {
    QScreen* screen = window->screen();
    ASSERT_NE(screen, nullptr);
    const QRect work_area = screen->availableGeometry();
    // The table in screen_fit.test.sh names the screen and work area it set up, in logical pixels.
    auto text = [](QSize size) { return QString("%1x%2").arg(size.width()).arg(size.height()); };
    if (const QString expected = qEnvironmentVariable("KESTRUNE_EXPECTED_SCREEN"); !expected.isEmpty()) {
        ASSERT_EQ((text(screen->size()) + " " + text(work_area.size())).toStdString(), expected.toStdString());
    }
    const QRect whole_screen = screen->geometry();
    EXPECT_TRUE(work_area.contains(window->frameGeometry()))
        << "window " << window->frameGeometry().x() << "," << window->frameGeometry().y() << " "
        << window->frameGeometry().width() << "x" << window->frameGeometry().height();

    QPushButton* settings_button = window->top_links->findChildren<QPushButton*>().last();
    const std::pair<const char*, QWidget*> controls[] = {{"main button", window->panel().start_button},
                                                         {"settings button", settings_button},
                                                         {"article button", window->news().widgets().promo_button}};
    for (const auto& [name, control] : controls) {
        EXPECT_TRUE(control->isVisible()) << name;
        EXPECT_TRUE(whole_screen.contains(on_screen(control))) << name;
    }
    ASSERT_NE(window->bg_label, nullptr);
    const QRect footer = window->background().footer_rect();
    EXPECT_FALSE(footer.isEmpty());
    EXPECT_TRUE(window->bg_label->rect().contains(footer));
    EXPECT_TRUE(whole_screen.contains(QRect(window->bg_label->mapToGlobal(footer.topLeft()), footer.size())));

    const double factor = fit_scale(work_area.size());
    const double ratio = window->devicePixelRatioF();  // 1.5 on the screen at 150 %
    EXPECT_EQ(ui_scale(), factor);
    if (factor == 1.0) {
        // A screen large enough: the window as it always was, to the pixel, in the screen's middle
        // unless that would put part of it under the taskbar (1280 x 1024 with one).
        EXPECT_EQ(window->size(), QSize(1280, 980));
        const QRect middle(centred_origin(whole_screen.width(), whole_screen.height(), 1280, 980), QSize(1280, 980));
        if (work_area.contains(middle)) {
            // The position is the frame's, as a window is placed on Windows; the size is the inside's.
            EXPECT_EQ(QRect(window->pos(), window->size()), middle);
        }
        EXPECT_EQ(window->top_links->geometry().topLeft(), QPoint(24, 112));
        EXPECT_EQ(window->top_links->width(), 1232);
        EXPECT_EQ(window->left_card->geometry(), QRect(24, 190, 420, 730));
        EXPECT_EQ(window->right_card->geometry(), QRect(458, 190, 798, 730));
    } else {
        EXPECT_EQ(window->size(), size_at(factor));
        expect_scaled(window->left_card->geometry(), QRect(24, 190, 420, 730), factor, "launcher panel");
        expect_scaled(window->right_card->geometry(), QRect(458, 190, 798, 730), factor, "news panel");
        EXPECT_EQ(window->top_links->geometry().topLeft(), QPoint(scaled(24), scaled(112)));
    }
    // The mascot keeps its place at the foot of the panel, drawn for the pixels it is shown on.
    const QLabel* mascot = window->panel().mascot_label;
    ASSERT_NE(mascot, nullptr);
    const std::vector<QRect> places = mascot_places();
    EXPECT_TRUE(std::any_of(places.begin(), places.end(),
                            [&](const QRect& place) { return near_scaled(mascot->geometry(), place, factor); }))
        << "mascot at " << mascot->y() << ", " << mascot->width() << "x" << mascot->height();
    EXPECT_EQ(mascot->pixmap().size(), in_screen_pixels(mascot->size(), ratio));
    // The background is drawn for the screen's own pixels: none is stretched or squeezed.
    EXPECT_EQ(window->bg_label->pixmap().size(), in_screen_pixels(window->size(), ratio));
    EXPECT_EQ(window->bg_label->pixmap().devicePixelRatio(), ratio);
    // So is the news picture, which comes from a worker: here the plain one of a card without any.
    window->news().set_news_cards(nlohmann::ordered_json::array({{{"titre", "Kestrune"}}}));
    const QLabel* promo = window->news().widgets().promo_image_label;
    ASSERT_TRUE(test::wait_until([&] { return !promo->pixmap().isNull(); }));
    EXPECT_EQ(promo->pixmap().size(), in_screen_pixels(promo->size(), ratio));
    EXPECT_EQ(promo->pixmap().devicePixelRatio(), ratio);
}

TEST_F(ScreenFit, AClickOnTheMainButtonOpensTheInstallDialogOnTheScreen) {
    window->state()->set_remote_data(std::make_shared<const nlohmann::ordered_json>(
        nlohmann::ordered_json{{"version", "1.0"}, {"files", nlohmann::ordered_json::array()}}));
    apply_row(window->panel(), *window->state(), Row::not_installed);
    QPushButton* button = window->panel().start_button;
    ASSERT_TRUE(button->isEnabled());

    QRect dialog_frame;
    QSize dialog_size;
    bool opened = false;
    test::when_modal([&](QWidget* dialog) {
        opened = true;
        dialog_frame = dialog->frameGeometry();
        dialog_size = dialog->size();
        dialog->close();
    });
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    ASSERT_TRUE(test::wait_until([&] { return opened; }));
    EXPECT_EQ(dialog_size, QSize(scaled(560), scaled(300)));
    EXPECT_TRUE(window->screen()->availableGeometry().contains(dialog_frame));
    EXPECT_TRUE(button->isEnabled());  // closed without a choice: nothing started
}

}  // namespace
}  // namespace kestrune
