// The look shared by the window, its dialogs and the settings page: Arial fonts, plain-text coloured
// labels and flat push buttons with a hand cursor.
#pragma once

#include <QFont>
#include <QString>
#include <string>

#include "widgets/button_look.h"

class QLabel;
class QPushButton;
class QWidget;

namespace kestrune {

QFont arial_font(int points, bool bold);

// A plain-text label (no markup is ever interpreted) aligned left, without border, in `colour` on
// `background`.
QLabel* styled_label(QWidget* parent, const std::string& text, const QFont& font, const QString& colour,
                     const QString& background, Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter);

// A flat push button with `pad_x` px left and right of its text and `pad_y` px above and below.
QPushButton* flat_button(QWidget* parent, const std::string& text, const QFont& font, const ButtonLook& look, int pad_x,
                         int pad_y);

}  // namespace kestrune
