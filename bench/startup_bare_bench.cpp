// The bare window that bench/startup.sh measures the launcher's start-up against: a plain Qt
// Widgets window of the launcher's size and title, placed and shown the same way (centred, fixed
// size, shown by an 80 ms single-shot timer after construction), with nothing inside.
#include <QApplication>
#include <QTimer>
#include <QWidget>

#include "widgets/center_window.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle("Kestrune Launcher");
    kestrune::center_window(&window, 1280, 980);
    window.setFixedSize(1280, 980);
    QTimer::singleShot(80, &window, [&window] { window.show(); });
    return app.exec();
}
