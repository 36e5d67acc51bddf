/*
 * Creates labels and buttons with font, colours and padding already set, so that callers only have
 * to place them. Sizes given here are unscaled: fonts and padding are multiplied by the current
 * factor on creation. The widgets belong to `parent`, which deletes them.
 */
#include "widgets/widget_look.h"

#include <QLabel>
#include <QPushButton>

#include "widgets/ui_scale.h"

namespace kestrune {

QFont arial_font(int points, bool bold) {
    QFont font("Arial", points);
    // Fractional points keep the text in proportion: 11 points at 0.7 become 7.7 rather than a
    // whole number.
    if (ui_scale() != 1) font.setPointSizeF(points * ui_scale());
    font.setBold(bold);
    return font;
}

QLabel* styled_label(QWidget* parent, const std::string& text, const QFont& font, const QString& colour,
                     const QString& background, Qt::Alignment alignment) {
    auto* label = new QLabel(QString::fromStdString(text), parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setStyleSheet(QString("color: %1; background-color: %2; border: 0px;").arg(colour, background));
    label->setAlignment(alignment);
    return label;
}

QPushButton* flat_button(QWidget* parent, const std::string& text, const QFont& font, const ButtonLook& look, int pad_x,
                         int pad_y) {
    auto* button = new QPushButton(QString::fromStdString(text), parent);
    button->setFont(font);
    button->setCursor(Qt::PointingHandCursor);
    // Inside a QDialog a push button is auto-default unless told otherwise, and could become the
    // one that Enter presses.
    button->setAutoDefault(false);
    button->setDefault(false);
    // Style sheets list vertical padding first, so pad_x 20 and pad_y 10 give "padding: 10px
    // 20px;" at factor 1. Font and padding must both be set before the size is adjusted below.
    apply_button_look(button, look, QString("padding: %1 %2;").arg(scaled_px(pad_y), scaled_px(pad_x)));
    button->adjustSize();  // callers that place it by hand need its size now
    return button;
}

}  // namespace kestrune
