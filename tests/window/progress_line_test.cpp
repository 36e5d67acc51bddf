// The download line in the real window: in the version label's row, right-aligned to the bar's end,
// in the version label's font and colour, holding the longest line in both languages at full size
// and on the window scaled for a 1366 x 768 screen, hidden with the update widgets.
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QLabel>
#include <QProgressBar>
#include <memory>

#include "support/env_guard.h"
#include "support/temp_dir.h"
#include "support/window_timings.h"
#include "update/progress_line.h"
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
    // ("965 Go sur 999 Go · 1000 Ko/s · environ 9 h 59 min").
    const double speed = 1000.0 * KiB;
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

}  // namespace
}  // namespace kestrune
