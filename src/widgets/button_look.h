// Push-button colours: the application-wide defaults, per-button looks, and the softening pass
// that makes the main window's buttons keep one colour when pressed or pointed at.
#pragma once

#include <QString>

class QApplication;
class QPushButton;
class QWidget;

namespace kestrune {

struct ButtonLook {
    QString background = "#182447";
    QString foreground = "white";
    QString active_background = "#22345c";
    QString active_foreground = "white";
};

// Defaults for every push button created afterwards anywhere in the application.
void register_push_button_defaults(QApplication& app);

// Gives `button` these colours (flat, no border) and remembers them for the softening pass.
// `extra_style` adds declarations such as padding or a font to the button's rule.
void apply_button_look(QPushButton* button, const ButtonLook& look, const QString& extra_style = {});
ButtonLook button_look(const QPushButton* button);

// Depth first from `parent`: every push button's active colours become its current colours,
// flat, no border, out of the keyboard focus order. An error on one widget is skipped.
void soften_buttons(QWidget* parent);

}  // namespace kestrune
