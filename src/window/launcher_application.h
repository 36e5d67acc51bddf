// The application object: one guard around every event handler, so that an error escaping a
// button action, a timer or a posted call is written to standard error and the loop goes on.
#pragma once

#include <QApplication>
#include <functional>

namespace kestrune {

class LauncherApplication : public QApplication {
public:
    LauncherApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// The same guard for one action. A button's action runs inside Qt's own handling of the mouse
// event, which frees what it holds only when it returns normally: an action that can fail is
// guarded where it is connected, so no error unwinds through Qt's frames.
void run_guarded(const std::function<void()>& action);

}  // namespace kestrune
