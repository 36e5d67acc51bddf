/*
 * Builds the labels and push buttons of the settings page with one font family and one way of
 * styling. Each widget is created with the given parent, which by Qt's rules then owns and deletes
 * it, so callers keep only a plain pointer.
 */
#include "launcher_setting/page_look.h"

#include <QLabel>
#include <QPushButton>

namespace kestrune {

QFont arial_font(int points, bool bold) {
    QFont font("Arial", points);
    font.setBold(bold);
    return font;
}

QLabel* page_label(QWidget* parent, const std::string& text, const QFont& font, const QString& colour,
                   const QString& background) {
    auto* label = new QLabel(QString::fromStdString(text), parent);
    label->setFont(font);
    label->setStyleSheet(QString("color: %1; background-color: %2; border: 0px;").arg(colour, background));
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return label;
}

QPushButton* page_button(QWidget* parent, const std::string& text, const QFont& font, const ButtonLook& look, int pad_x,
                         int pad_y) {
    auto* button = new QPushButton(QString::fromStdString(text), parent);
    button->setFont(font);
    button->setCursor(Qt::PointingHandCursor);
    button->setAutoDefault(false);
    // The padding reaches the style as vertical then horizontal, so pad_x 18 and pad_y 8 give
    // "padding: 8px 18px;".
    apply_button_look(button, look, QString("padding: %1px %2px;").arg(pad_y).arg(pad_x));
    return button;
}

}  // namespace kestrune
