// The download line in the real window: in the version label's row, right-aligned to the bar's end,
// in the version label's font and colour, holding the longest line in both languages at full size
// and on the window scaled for a 1366 x 768 screen, hidden with the update widgets.
#include "update/progress_line.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <memory>

#include "platform/paths.h"
#include "support/env_guard.h"
#include "support/modal_driver.h"
#include "support/random_bytes.h"
#include "support/release_fixture.h"
#include "support/temp_dir.h"
#include "support/window_timings.h"
#include "widgets/button_look.h"
#include "widgets/ui_scale.h"
#include "window/kestrune_launcher.h"
#include "window/launcher_panel.h"
#include "window/posting_panel_reporter.h"

namespace kestrune {
namespace {

constexpr std::uint64_t KiB = 1024, GiB = 1024 * 1024 * KiB;

TEST(ProgressLineInTheWindow, TheLongestLineFitsBesideTheVersionLabel) {
    static bool registered = false;
    if (!registered) register_push_button_defaults(*qApp);
    registered = true;
    // Hundreds of GB, the widest speed, hours and minutes: the widest the line gets
    // ("965 Go sur 999 Go · 999 Ko/s · environ 9 h 59 min"; a number never takes four digits).
    const double speed = 999.0 * KiB;
    const auto total = static_cast<std::uint64_t>(999.4 * GiB);
    const DownloadFigures longest{total - static_cast<std::uint64_t>(35960 * speed), total, speed};
    for (const double factor : {1.0, fit_scale(QSize(1366, 728))}) {
        for (const char* language : {"fr", "en"}) {
            SCOPED_TRACE(testing::Message() << factor << " " << language);
            test::EnvGuard env;
            env.set("LC_ALL", std::string(language) == "fr" ? "fr_FR.UTF-8" : "en_US.UTF-8");
            test::TempLocations where;
            set_ui_scale(factor);
            auto window = std::make_unique<KestruneLauncher>(test::window_without_network());
            ASSERT_TRUE(test::wait_until([&] { return window->isVisible(); }));
            LauncherPanel& panel = window->panel();
            EXPECT_TRUE(panel.progress_line->text().isEmpty()) << "no download runs";

            const std::string line = download_line(longest, language);
            PostingPanelReporter::create(window.get())->set_progress_line(42, line);
            ASSERT_TRUE(test::wait_until([&] { return panel.progress_line->text() == QString::fromStdString(line); }));
            EXPECT_EQ(panel.progress->value(), 42);

            const QLabel* label = panel.progress_line;
            const QLabel* version = panel.version_label;
            EXPECT_TRUE(label->isVisible());
            EXPECT_EQ(label->font(), version->font());
            EXPECT_EQ(label->palette().color(QPalette::WindowText), version->palette().color(QPalette::WindowText));
            EXPECT_EQ(label->geometry().top(), version->geometry().top());
            EXPECT_EQ(label->geometry().right(), panel.progress->geometry().right()) << "ends where the bar ends";
            EXPECT_GT(label->geometry().left(), version->geometry().right()) << "clear of the version label";
            EXPECT_LE(QFontMetrics(label->font()).horizontalAdvance(label->text()), label->contentsRect().width())
                << line;

            panel.hide_update_widgets();
            EXPECT_FALSE(label->isVisible());
            panel.show_update_widgets();
            EXPECT_TRUE(label->isVisible());
            window.reset();
            set_ui_scale(1);
        }
    }
}

// A player's first installation over a link held at 1 MiB/s: the line moves while the file comes,
// the bar between the values of the entries, and the line is gone once the game is installed.
TEST(ProgressLineInTheWindow, MovesWhileAnInstallationDownloadsAndIsEmptyAfterIt) {
    test::ReleaseSite site;
    test::EnvGuard env;
    env.set("LC_ALL", "fr_FR.UTF-8");
    env.set("HOME", path_to_utf8(site.where.root.path() / "home"));
    env.set("XDG_CONFIG_HOME", path_to_utf8(site.where.root.path() / "config"));
    const std::string pack = test::random_bytes(3 * 1024 * 1024, 5);
    nlohmann::ordered_json entry = site.entry("data/pack.bin", pack);
    entry["size"] = pack.size();
    site.cap_rate("data/pack.bin", 1024 * 1024);
    site.set_manifest({{"version", "1.0"}, {"files", nlohmann::ordered_json::array({entry})}});
    auto window = std::make_unique<KestruneLauncher>(test::window_without_network());
    window->show();
    LauncherPanel& panel = window->panel();
    const auto status = [&] { return panel.status_label->text().toStdString(); };
    window->start_check_thread();
    ASSERT_TRUE(test::wait_until(
        [&] { return status() == "L'application n'est pas installée." && panel.start_button->isEnabled(); }, 15000));
    std::vector<test::SeenDialog> seen;
    test::answer_dialogs({"continue_button"}, &seen);
    QTest::mouseClick(panel.start_button, Qt::LeftButton);

    // The figures of the 3 MiB file, then other figures as it goes on.
    QString first;
    ASSERT_TRUE(test::wait_until(
        [&] {
            first = panel.progress_line->text();
            return first.contains(" sur 3 Mo · ") && first.contains(" environ ");
        },
        15000))
        << panel.progress_line->text().toStdString();
    ASSERT_TRUE(test::wait_until([&] { return panel.progress_line->text() != first; }, 5000));
    EXPECT_GT(panel.progress->value(), 0);
    EXPECT_LT(panel.progress->value(), 100);

    ASSERT_TRUE(test::wait_until([&] { return status() == "L'application est à jour : 1.0"; }, 15000)) << status();
    EXPECT_TRUE(panel.progress_line->text().isEmpty());
    test::wait_until([&] { return !window->state()->run_in_progress(); });
}

}  // namespace
}  // namespace kestrune
