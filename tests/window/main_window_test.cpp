/*
 * Checks the main window apart from any install: its fixed layout, its pages, its rebuilding on a
 * language change and the calls that other threads post to it. The fixture selects a French locale
 * before a window exists, and its tests each build a window of their own without network.
 * Construction does not show the window; the event loop does so later, so tests that depend on
 * this wait for it, while others call show themselves. The centring test needs no window, being
 * plain arithmetic.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <thread>

#include "foundation/locations.h"
#include "foundation/settings.h"
#include "launcher_setting/launcher_settings_page.h"
#include "support/env_guard.h"
#include "support/modal_driver.h"
#include "support/temp_dir.h"
#include "support/window_timings.h"
#include "widgets/button_look.h"
#include "widgets/center_window.h"
#include "window/kestrune_launcher.h"
#include "window/launcher_panel.h"

namespace kestrune {
namespace {

// The texts come in the order of the child list, and the layout test compares that order too.
QStringList link_texts(KestruneLauncher& window) {
    QStringList texts;
    for (auto* button : window.top_links->findChildren<QPushButton*>()) texts << button->text();
    return texts;
}

class MainWindow : public ::testing::Test {
protected:
    MainWindow() {
        env.set("LC_ALL", "fr_FR.UTF-8");
        QApplication* app = qApp;
        // The button defaults belong to the application, which outlives each fixture, so they are
        // registered once per process and not once per test.
        static bool registered = false;
        if (!registered) register_push_button_defaults(*app);
        registered = true;
    }
    test::EnvGuard env;
    test::TempLocations where;
};

TEST(CenterWindow, TruncatesTowardZero) {
    struct Case {
        int screen_w, screen_h, x, y;
    };
    // The origin is half the difference between screen and window. For a height of 899 that is
    // (899 - 980) / 2 = -40.5, which becomes -40; rounding down would give -41. A window larger
    // than the screen keeps its negative origin.
    for (const Case c :
         {Case{1920, 1080, 320, 50}, Case{1280, 720, 0, -130}, Case{1600, 899, 160, -40}, Case{1281, 981, 0, 0}})
        EXPECT_EQ(centred_origin(c.screen_w, c.screen_h, 1280, 980), QPoint(c.x, c.y)) << c.screen_h;
}

TEST_F(MainWindow, BuildsTheFixedLayoutInTheDetectedLanguage) {
    KestruneLauncher window(test::window_without_network());
    // Holds because nothing has run the event loop since the constructor.
    EXPECT_FALSE(window.isVisible());
    ASSERT_TRUE(test::wait_until([&] { return window.isVisible(); }));
    EXPECT_EQ(window.windowTitle(), "Kestrune Launcher");
    EXPECT_EQ(window.size(), QSize(1280, 980));
    // Equal minimum and maximum sizes are what keep the player from resizing the window.
    EXPECT_EQ(window.minimumSize(), QSize(1280, 980));
    EXPECT_EQ(window.maximumSize(), QSize(1280, 980));
    EXPECT_EQ(window.left_card->geometry(), QRect(24, 190, 420, 730));
    // The left card ends at 24 + 420 = 444, which leaves a gap of 14. The right card ends at 458 +
    // 798 = 1256, level with the links, which end at 24 + 1232.
    EXPECT_EQ(window.right_card->geometry(), QRect(458, 190, 798, 730));
    EXPECT_FALSE(window.settings_page->isVisible());
    EXPECT_EQ(window.top_links->geometry().topLeft(), QPoint(24, 112));
    EXPECT_EQ(window.top_links->width(), 1232);
    EXPECT_EQ(link_texts(window),
              (QStringList{"Accueil", "Site officiel", "Discord", "Instagram", "Facebook", "\u2699\uFE0F"}));
    EXPECT_EQ(window.palette().color(QPalette::Window), QColor("#0b1020"));
    // Starting never writes the settings file.
    EXPECT_FALSE(std::filesystem::exists(locations().config_file));
    EXPECT_TRUE(std::filesystem::is_directory(locations().config_dir));
}

TEST_F(MainWindow, PagesSwitchAndTheHomeButtonIsHarmless) {
    KestruneLauncher window(test::window_without_network());
    window.show();
    window.show_settings_page();
    EXPECT_FALSE(window.left_card->isVisible());
    EXPECT_TRUE(window.settings_page->isVisible());
    // The settings page takes the place of both cards and the gap between them: 420 + 14 + 798 =
    // 1232.
    EXPECT_EQ(window.settings_page->geometry(), QRect(24, 190, 1232, 730));
    window.show_home_page();
    // The second call meets a home page that is already open and must leave everything as it is.
    window.show_home_page();
    EXPECT_TRUE(window.left_card->isVisible());
    EXPECT_TRUE(window.right_card->isVisible());
    EXPECT_FALSE(window.settings_page->isVisible());
    EXPECT_EQ(window.left_card->geometry(), QRect(24, 190, 420, 730));
}

TEST_F(MainWindow, LanguageChangeRebuildsAndKeepsTheState) {
    KestruneLauncher window(test::window_without_network());
    ASSERT_TRUE(test::wait_until([&] { return window.isVisible(); }));
    auto manifest = std::make_shared<const nlohmann::ordered_json>(nlohmann::ordered_json{{"version", "1"}});
    window.state()->set_remote_data(manifest);
    window.state()->set_is_installed(true);
    window.state()->create_shortcut_var = false;
    window.show_settings_page();
    // Kept for its address alone: the rebuild replaces the card, so the old pointer must not be
    // followed afterwards.
    QFrame* old_left = window.left_card;

    // The code is trimmed and put in lower case, so "EN " is taken as "en".
    window.set_language("EN ");
    EXPECT_EQ(window.current_language(), "en");
    EXPECT_NE(window.left_card, old_left);
    ASSERT_TRUE(test::wait_until([&] { return window.isVisible(); }));
    EXPECT_TRUE(window.left_card->isVisible());
    // The rebuilt window opens on the home page although the settings page was showing before.
    EXPECT_FALSE(window.settings_page->isVisible());
    EXPECT_EQ(link_texts(window).first(), "Home");
    EXPECT_EQ(window.panel().status_label->text(), "Checking files...");
    // Compares shared pointers, so the state must still hold the very same manifest and not an
    // equal copy.
    EXPECT_EQ(window.state()->remote_data(), manifest);
    EXPECT_TRUE(window.state()->is_installed());
    EXPECT_FALSE(window.state()->create_shortcut_var);
    EXPECT_EQ(load_launcher_config().language, "en");
}

// Records, each time the window is shown, whether its pictures were in place by then.
class ShowWatcher : public QObject {
public:
    struct Seen {
        bool background, mascot, icon;
    };
    // Has to be created before the first show, or that one goes unrecorded. As it is declared
    // after the window, it is destroyed first, and its reference stays valid.
    explicit ShowWatcher(KestruneLauncher& window) : window_(window) { window.installEventFilter(this); }
    std::vector<Seen> seen;

protected:
    // Runs before the window handles the event. Returning false lets the event continue, so
    // watching does not change how the window is shown.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Show)
            seen.push_back({window_.bg_label && !window_.bg_label->pixmap().isNull(),
                            window_.panel().mascot_label != nullptr, !window_.windowIcon().isNull()});
        return false;
    }

private:
    KestruneLauncher& window_;
};

TEST_F(MainWindow, EveryBuildIsShownWithItsPictures) {
    // Checked first, so that a missing resource is reported as such and not as a window shown too
    // early.
    ASSERT_TRUE(std::filesystem::exists(resource_path("bg_lch_1280_980.jpg"))) << resource_dir();
    KestruneLauncher window(test::window_without_network());
    ShowWatcher watcher(window);
    ASSERT_TRUE(test::wait_until([&] { return window.isVisible(); }));
    window.set_language("en");
    // One show comes from the first build and one from the rebuild for English.
    ASSERT_TRUE(test::wait_until([&] { return watcher.seen.size() == 2; }));
    for (const ShowWatcher::Seen& seen : watcher.seen) {
        EXPECT_TRUE(seen.background);
        EXPECT_TRUE(seen.mascot);
        EXPECT_TRUE(seen.icon);
    }
}

TEST_F(MainWindow, SameLanguageChangesNothing) {
    KestruneLauncher window(test::window_without_network());
    QFrame* left = window.left_card;
    window.set_language("fr");
    // " FR" also comes down to the current language, so there is no rebuild and nothing is saved.
    window.set_language(" FR");
    EXPECT_EQ(window.left_card, left);
    EXPECT_FALSE(std::filesystem::exists(locations().config_file));
}

TEST_F(MainWindow, PostedCallsRunOnTheUiThreadInPostingOrder) {
    KestruneLauncher window(test::window_without_network());
    std::vector<int> order;
    std::vector<std::thread::id> threads;
    const auto ui_thread = std::this_thread::get_id();
    std::vector<std::thread> workers;
    // Four workers post 50 calls each. A value holds both numbers: 2007 is call 7 of worker 2.
    for (int w = 0; w < 4; ++w)
        workers.emplace_back([&window, &order, &threads, w] {
            for (int i = 0; i < 50; ++i)
                window.ui([&order, &threads, w, i] {
                    // The vectors need no lock, because the posted calls run on the same thread
                    // that reads them later.
                    order.push_back(w * 1000 + i);
                    threads.push_back(std::this_thread::get_id());
                });
        });
    // The UI thread is blocked here, so posting must not wait for the call to run, or the join
    // would not end. The calls run in the wait that follows.
    for (auto& worker : workers) worker.join();
    ASSERT_TRUE(test::wait_until([&] { return order.size() == 200u; }));
    for (auto id : threads) EXPECT_EQ(id, ui_thread);
    // The order is checked within each worker; how the four mix is left open.
    for (int w = 0; w < 4; ++w) {
        std::vector<int> mine;
        for (int value : order)
            if (value / 1000 == w) mine.push_back(value % 1000);
        EXPECT_TRUE(std::is_sorted(mine.begin(), mine.end()));
    }
}

TEST_F(MainWindow, PostedCallsReachThePanelBehindADialog) {
    KestruneLauncher window(test::window_without_network());
    window.show();
    QString seen;
    test::when_modal([&](QWidget* dialog) {
        // The worker is already joined when the wait begins, so the text can change only if the
        // dialog's event loop delivers the posted call.
        std::thread([&window] { window.ui([&window] { window.panel().set_status("behind"); }); }).join();
        QTest::qWait(30);
        // Read while the dialog is still open; afterwards the window's own loop could have
        // delivered the call.
        seen = window.panel().status_label->text();
        dialog->close();
    });
    window.custom_confirm("t", "m");
    EXPECT_EQ(seen, "behind");
}

TEST_F(MainWindow, SofteningFreezesTheWindowsButtonsButNotLaterDialogs) {
    KestruneLauncher window(test::window_without_network());
    QPushButton* settings = window.top_links->findChildren<QPushButton*>().last();
    // Right after the build the button still has an active colour of its own; the softening comes
    // later from the event loop.
    EXPECT_EQ(button_look(settings).active_background, "#304573");
    ASSERT_TRUE(test::wait_until([&] { return button_look(settings).active_background == "#2a3e72"; }));
    // Once softened, a button keeps its background colour when active and no longer takes the
    // focus.
    for (auto* button : window.findChildren<QPushButton*>()) {
        const ButtonLook look = button_look(button);
        EXPECT_EQ(look.active_background, look.background);
        EXPECT_EQ(button->focusPolicy(), Qt::NoFocus);
    }
    // This dialog opens after the softening and must still have its own active colour.
    QString dialog_active;
    test::when_modal([&](QWidget* dialog) {
        dialog_active = button_look(dialog->findChild<QPushButton*>("confirm_button")).active_background;
        dialog->close();
    });
    window.custom_confirm("t", "m");
    EXPECT_EQ(dialog_active, "#16a868");
}

}  // namespace
}  // namespace kestrune
