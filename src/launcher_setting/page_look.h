// The look shared by the settings page and its folder confirmation dialog: Arial fonts, coloured
// labels and flat push buttons with a hand cursor.
#pragma once

#include <QFont>
#include <QString>
#include <string>

#include "window/button_look.h"

class QLabel;
class QPushButton;
class QWidget;

namespace kestrune {

QFont arial_font(int points, bool bold);

// A label aligned left, without border, in `colour` on `background`.
QLabel* page_label(QWidget* parent, const std::string& text, const QFont& font, const QString& colour,
                   const QString& background);

// A flat push button with `pad_x` px left and right of its text and `pad_y` px above and below.
QPushButton* page_button(QWidget* parent, const std::string& text, const QFont& font, const ButtonLook& look, int pad_x,
                         int pad_y);

}  // namespace kestrune
