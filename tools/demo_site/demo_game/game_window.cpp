/*
 * Builds a plain window that stacks a title, a greeting and the lines of the report, and sizes it
 * for a display mode given as text. The constructor takes everything it needs from the report at
 * once; show_in_display_mode is a separate, later step, and the one that puts the window on
 * screen.
 */
#include "demo_game/game_window.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

namespace kestrune::demo {

GameWindow::GameWindow(const GameReport& report) {
    setWindowTitle(QStringLiteral("Kestrune"));
    setStyleSheet("background-color: #0b1020; color: white;");

    auto* heading = new QLabel(QStringLiteral("KESTRUNE"), this);
    heading->setStyleSheet("color: #00d4ff; font: bold 36pt 'Arial';");
    const bool english = report.language() == "en";
    auto* greeting = new QLabel(english ? QStringLiteral("Demo game: have a good game!")
                                        : QStringLiteral("Jeu de démonstration : bonne partie !"),
                                this);
    greeting->setStyleSheet("color: #9ed7ff; font: 16pt 'Arial';");
    auto* details = new QLabel(report.lines().join('\n'), this);
    details->setStyleSheet("font: 12pt 'Liberation Mono', monospace;");
    details->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(40, 32, 40, 32);
    layout->setSpacing(16);
    layout->addWidget(heading);
    layout->addWidget(greeting);
    layout->addWidget(details);
    layout->addStretch();
}

void GameWindow::show_in_display_mode(const QString& display_mode) {
    if (display_mode == "fullscreen") {
        showFullScreen();
        return;
    }
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    if (display_mode == "windowed_fullscreen") {
        // Changing a window flag hides a widget that is already visible, so the frame goes before
        // show() runs below.
        setWindowFlag(Qt::FramelessWindowHint);
        setGeometry(screen);
    } else {
        resize(960, 540);
        // rect() already has the size set by resize: on a 1920x1080 area starting at 0,0 this
        // gives (959,539) - (479,269) = (480,270).
        move(screen.center() - rect().center());
    }
    show();
}

}  // namespace kestrune::demo
