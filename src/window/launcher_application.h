// The application object: one guard around every event handler, so that an error escaping a
// button action, a timer or a posted call is written to standard error and the loop goes on.
#pragma once

#include <QApplication>

namespace kestrune {

class LauncherApplication : public QApplication {
public:
    LauncherApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace kestrune
