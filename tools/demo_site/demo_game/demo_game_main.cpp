// The stand-in game that the demo release ships as Kestrune.exe: opens a window showing how the
// launcher started it, and prints the same lines on standard output.
// KESTRUNE_DEMO_GAME_CLOSE_AFTER_MS closes it by itself, for the demo's unattended run.
#include <QApplication>
#include <QTimer>
#include <iostream>

#include "demo_game/game_report.h"
#include "demo_game/game_window.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const auto report = kestrune::demo::read_game_report(QCoreApplication::applicationDirPath());
    for (const QString& line : report.lines()) std::cout << "Kestrune demo game: " << line.toStdString() << "\n";
    std::cout.flush();

    kestrune::demo::GameWindow window(report);
    window.show_in_display_mode(report.profile_display_mode);

    bool valid = false;
    const int close_after = qEnvironmentVariableIntValue("KESTRUNE_DEMO_GAME_CLOSE_AFTER_MS", &valid);
    if (valid && close_after >= 0) QTimer::singleShot(close_after, &app, &QCoreApplication::quit);
    return app.exec();
}
