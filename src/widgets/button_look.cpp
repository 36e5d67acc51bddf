/*
 * Builds a style sheet from four colours plus optional extra declarations and sets it on the whole
 * application or on one button. What went into a button's sheet is also stored on that button as
 * dynamic properties, and these are the only link between the functions: applying a look writes
 * them, and the softening pass reads them back, changes two colours and applies the look again.
 */
#include "widgets/button_look.h"

#include <QApplication>
#include <QPushButton>
#include <QVariant>

namespace kestrune {

namespace {
constexpr const char* kLookProperty = "kestrune_look";
constexpr const char* kExtraProperty = "kestrune_style";

// `extra` lands inside the first block, so "padding: 10px 20px;" follows the border there, while
// the hover and disabled blocks set colours only.
QString rule(const ButtonLook& look, const QString& extra) {
    return QString(
               "QPushButton { background-color: %1; color: %2; border: 0px; %5 }"
               "QPushButton:hover, QPushButton:pressed { background-color: %3; color: %4; }"
               "QPushButton:disabled { color: #8b93ab; }")
        .arg(look.background, look.foreground, look.active_background, look.active_foreground, extra);
}
}  // namespace

void register_push_button_defaults(QApplication& app) { app.setStyleSheet(app.styleSheet() + rule(ButtonLook{}, {})); }

void apply_button_look(QPushButton* button, const ButtonLook& look, const QString& extra_style) {
    QString extra = extra_style;
    // Null and empty differ here: the default argument is null and keeps the declarations stored
    // earlier, so softening does not lose a button's padding, while an empty but non-null string
    // clears them.
    if (extra.isNull()) extra = button->property(kExtraProperty).toString();
    button->setProperty(kLookProperty,
                        QStringList{look.background, look.foreground, look.active_background, look.active_foreground});
    button->setProperty(kExtraProperty, extra);
    button->setFlat(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setStyleSheet(rule(look, extra));
}

ButtonLook button_look(const QPushButton* button) {
    const QStringList stored = button->property(kLookProperty).toStringList();
    // A button that never went through apply_button_look has no such property, which reads as an
    // empty list and yields the default colours.
    if (stored.size() != 4) return ButtonLook{};
    return {stored[0], stored[1], stored[2], stored[3]};
}

void soften_buttons(QWidget* parent) {
    if (!parent) return;
    for (QObject* child : parent->children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (!widget) continue;
        try {
            if (auto* button = qobject_cast<QPushButton*>(widget)) {
                ButtonLook look = button_look(button);
                look.active_background = look.background;
                look.active_foreground = look.foreground;
                apply_button_look(button, look);
            }
        } catch (...) {
            // One odd widget must not stop the pass.
        }
        soften_buttons(widget);
    }
}

}  // namespace kestrune
