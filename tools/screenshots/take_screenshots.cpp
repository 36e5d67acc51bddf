// Renders the pictures of the launcher that the README shows: the home page before and after a
// status check and during an update's download, and the settings page, in French and in English,
// each to a PNG file.
//
// The launcher runs against settings in a temporary folder with its network work pushed out, and
// the finished check is played by applying its outcome row to the launcher panel.
//
// Usage: kestrune-screenshots OUTPUT_DIR
#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdlib>
#include <iostream>

#include "foundation/locations.h"
#include "foundation/settings.h"
#include "update/outcome_rows.h"
#include "update/progress_line.h"
#include "widgets/button_look.h"
#include "widgets/ui_scale.h"
#include "window/kestrune_launcher.h"
#include "window/launcher_panel.h"

namespace {

using kestrune::KestruneLauncher;

// Lets timers (showing, button softening, the background's redraw) and painting run.
void settle(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void shoot(KestruneLauncher& window, const QDir& out, const QString& name) {
    settle(400);
    const QString file = out.filePath(name + ".png");
    if (!window.grab().save(file)) throw std::runtime_error("cannot write " + file.toStdString());
    std::cout << file.toStdString() << std::endl;
}

// What a finished check shows: an installed game, up to date, and two news cards.
void finish_check(KestruneLauncher& window, const char* language) {
    window.state()->set_is_installed(true);
    window.state()->set_needs_update(false);
    kestrune::apply_row(window.panel(), *window.state(), kestrune::Row::up_to_date, "1.4.2");
    const bool english = std::string(language) == "en";
    window.news().set_news_cards(nlohmann::ordered_json::array(
        {{{"title", english ? "Winter update 1.4" : "Mise à jour d'hiver 1.4"},
          {"text", english ? "New frozen valleys to explore, a kestrel companion and many fixes."
                           : "De nouvelles vallées gelées à explorer, un faucon compagnon et de nombreux correctifs."}},
         {{"title", english ? "Community contest" : "Concours communautaire"},
          {"text", english ? "Share your best screenshots until January 15."
                           : "Partagez vos plus belles captures jusqu'au 15 janvier."}}}));
}

// What an update shows part-way through its download: the file it waits for, the bar, and the
// line of figures beside the version label.
void show_download(KestruneLauncher& window, const char* language) {
    kestrune::apply_row(window.panel(), *window.state(), kestrune::Row::update_available, "1.5.0");
    window.panel().disable_button();
    window.panel().set_status(window.state()->tr("download", {{"file", "data/pack0.bin"}}));
    constexpr std::uint64_t MiB = 1024 * 1024;
    const kestrune::DownloadFigures figures{1229 * MiB, 4096 * MiB, 12.3 * MiB};
    window.panel().set_progress_line(37, kestrune::download_line(figures, language));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: kestrune-screenshots OUTPUT_DIR" << std::endl;
        return 2;
    }
    QTemporaryDir home;
    if (!home.isValid()) {
        std::cerr << "no temporary folder" << std::endl;
        return 1;
    }
    // Settings, game folder and shortcut stay in the temporary folder.
    const std::filesystem::path root = home.path().toStdString();
    kestrune::set_locations(kestrune::locations_under(root / "roaming", root / "local"));
    ::setenv("HOME", (root / "home").c_str(), 1);

    QApplication app(argc, argv);
    kestrune::register_push_button_defaults(app);
    // Sized for the screen as the launcher itself does: scripts/screenshots also renders a small one.
    kestrune::fit_ui_scale_to_screen();
    const QDir out(QString::fromLocal8Bit(argv[1]));
    if (!QDir().mkpath(out.path())) {
        std::cerr << "cannot create " << argv[1] << std::endl;
        return 1;
    }
    try {
        kestrune::set_launcher_language("fr");
        kestrune::save_launcher_config({{"install_dir", "/home/player/Games/Kestrune"}});
        kestrune::WindowTimings timings;
        timings.first_check_ms = timings.first_news_ms = 24 * 3600 * 1000;
        timings.language_check_ms = timings.language_news_ms = 24 * 3600 * 1000;
        KestruneLauncher window(timings);
        for (const char* language : {"fr", "en"}) {
            window.set_language(language);
            const QString suffix = QString("_%1").arg(language);
            shoot(window, out, "home_before_check" + suffix);
            finish_check(window, language);
            shoot(window, out, "home_after_check" + suffix);
            show_download(window, language);
            shoot(window, out, "home_downloading" + suffix);
            window.show_settings_page();
            shoot(window, out, "settings" + suffix);
            window.show_home_page();
        }
    } catch (const std::exception& error) {
        std::cerr << error.what() << std::endl;
        return 1;
    }
    return 0;
}
