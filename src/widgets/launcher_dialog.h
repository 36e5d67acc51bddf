// The base of the launcher's own modal dialogs. Their buttons are not in the keyboard focus
// order, so only a mouse click on a button or the close control ends one: Escape, Enter and Tab
// do nothing.
#pragma once

#include <QDialog>
#include <QKeyEvent>

namespace kestrune {

class LauncherDialog : public QDialog {
public:
    explicit LauncherDialog(QWidget* owner) : QDialog(owner) {
        setWindowModality(Qt::ApplicationModal);
        setAttribute(Qt::WA_DeleteOnClose, false);
    }

protected:
    // QDialog would reject on Escape and press a default button on Enter.
    void keyPressEvent(QKeyEvent* event) override { event->accept(); }
};

}  // namespace kestrune
