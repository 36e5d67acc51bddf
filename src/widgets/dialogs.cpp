/*
 * Shows modal popups and returns the user's answer as a plain value. Each hand-built dialog is a
 * local object: it is styled and fixed in size first, then its children are placed from top to
 * bottom with a running `y`, and exec() blocks until a button or the close control ends it. The
 * button handlers write to a local `result` that starts out as the answer for a dialog merely
 * closed. They capture locals by reference, which holds because exec() returns before those locals
 * go away.
 */
#include "widgets/dialogs.h"

#include <QFileDialog>
#include <QFrame>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include "foundation/settings.h"
#include "platform/paths.h"
#include "update/launcher_state.h"
#include "widgets/button_look.h"
#include "widgets/center_window.h"
#include "widgets/launcher_dialog.h"
#include "widgets/ui_scale.h"
#include "widgets/widget_look.h"

namespace kestrune {

namespace {

// Height of a label wrapped to `width` (its natural height when it does not wrap).
int wrapped_height(QLabel* label, int width) {
    return label->wordWrap() ? label->heightForWidth(width) : label->sizeHint().height();
}

}  // namespace

// Takes real pixels and does not scale them, so the dialogs below pass scaled() values. It has to
// run before children are placed, since their widths derive from the size fixed here.
void style_popup(QWidget* window, const std::string& title, int width, int height) {
    window->setWindowTitle(QString::fromStdString(title));
    window->setAutoFillBackground(true);
    QPalette colours = window->palette();
    colours.setColor(QPalette::Window, QColor("#131a30"));
    window->setPalette(colours);
    center_window(window, width, height);
    window->setFixedSize(width, height);
}

bool custom_confirm(QWidget* owner, const LauncherState& texts, const std::string& title, const std::string& message,
                    const std::string& confirm_text, const std::string& cancel_text, bool danger) {
    // Only an empty text falls back to the translated default; any other text is shown as given.
    const std::string confirm = confirm_text.empty() ? texts.tr("ok") : confirm_text;
    const std::string cancel = cancel_text.empty() ? texts.tr("cancel") : cancel_text;
    const QString border = danger ? "#8a3145" : "#2a3e72";
    const QString title_colour = danger ? "#ffb3b3" : "#00d4ff";
    // The order is background, foreground, active background, active foreground. `danger` swaps
    // the green pair for a red one and leaves the text white in both states.
    const ButtonLook confirm_look{danger ? "#c0392b" : "#19c37d", "white", danger ? "#a93226" : "#16a868", "white"};

    LauncherDialog dialog(owner);
    style_popup(&dialog, title, scaled(520), scaled(260));

    // Placed by hand from the top, so that a message too long for the fixed size is cut off at
    // the bottom (button row first) instead of growing the dialog.
    auto* frame = new QFrame(&dialog);
    // The name limits the border rule to this frame. QLabel derives from QFrame, so a bare QFrame
    // selector would match the labels inside as well.
    frame->setObjectName("content");
    frame->setStyleSheet(QString("QFrame#content { background-color: #182447; border: 1px solid %1; }").arg(border));
    frame->setGeometry(scaled(QRect(20, 20, 480, 220)));
    const int margin = scaled(20);
    // Width left between the side margins: at factor 1 the frame is 480 wide and the margin 20,
    // which leaves 440.
    const int inner = frame->width() - 2 * margin;

    auto* title_label = styled_label(frame, title, arial_font(18, true), title_colour, "#182447");
    title_label->setGeometry(margin, margin, inner, title_label->sizeHint().height());
    // QRect::bottom() is the last row inside the rectangle, hence the + 1. A title at 20 with
    // height 30 has bottom 49, so at factor 1 the message starts at 49 + 1 + 12 = 62.
    int y = title_label->geometry().bottom() + 1 + scaled(12);

    auto* message_label = styled_label(frame, message, arial_font(11, false), "white", "#182447");
    message_label->setWordWrap(true);
    // Word wrap must be on before this call, because wrapped_height picks its way of measuring by
    // it.
    message_label->setGeometry(margin, y, inner, wrapped_height(message_label, inner));
    y = message_label->geometry().bottom() + 1 + scaled(24);

    auto* cancel_button =
        flat_button(frame, cancel, arial_font(10, true), ButtonLook{"#2a3e72", "white", "#304573", "white"}, 20, 10);
    auto* confirm_button = flat_button(frame, confirm, arial_font(10, true), confirm_look, 20, 10);
    cancel_button->move(margin, y);
    // Aligns the right edge with the text column: a button 100 wide goes to 20 + 440 - 100 = 360
    // at factor 1. This relies on flat_button having already given the button its final size.
    confirm_button->move(margin + inner - confirm_button->width(), y);
    cancel_button->setObjectName("cancel_button");
    confirm_button->setObjectName("confirm_button");

    // Stays false unless the confirm button is clicked, so the close control counts as a refusal
    // just like cancel.
    bool result = false;
    QObject::connect(confirm_button, &QPushButton::clicked, &dialog, [&] {
        result = true;
        dialog.accept();
    });
    QObject::connect(cancel_button, &QPushButton::clicked, &dialog, [&] { dialog.reject(); });
    dialog.exec();
    return result;
}

// Wraps Qt's chooser in a callable, so ask_install_location can be given another one. Qt reports a
// cancelled choice as an empty string, which becomes nullopt here.
FolderChooser platform_folder_chooser() {
    return [](QWidget* owner, const std::string& title) -> std::optional<std::string> {
        const QString folder = QFileDialog::getExistingDirectory(owner, QString::fromStdString(title));
        if (folder.isEmpty()) return std::nullopt;
        return folder.toStdString();
    };
}

// `choose_folder` must hold a callable, as it is invoked without a check when the other-folder
// button is clicked. This function only returns the choice; it neither saves it nor creates the
// folder.
std::optional<std::string> ask_install_location(QWidget* owner, const LauncherState& texts,
                                                const FolderChooser& choose_folder) {
    LauncherDialog dialog(owner);
    style_popup(&dialog, texts.tr("install_window_title"), scaled(560), scaled(300));
    // Read once: the text shown in the box is exactly what the continue button returns, even if
    // the setting changes while the dialog is open.
    const std::string current = path_to_utf8(get_install_dir());
    const int margin = scaled(24);
    const int inner = dialog.width() - 2 * margin;

    auto* heading =
        styled_label(&dialog, texts.tr("choose_install_dir_title"), arial_font(18, true), "#00d4ff", "#131a30");
    heading->setGeometry(margin, margin, inner, heading->sizeHint().height());
    int y = heading->geometry().bottom() + 1 + scaled(8);

    auto* description =
        styled_label(&dialog, texts.tr("install_dir_desc"), arial_font(10, false), "#dbe7ff", "#131a30");
    description->setGeometry(margin, y, inner, description->sizeHint().height());
    y = description->geometry().bottom() + 1 + scaled(12);

    auto* folder_box = styled_label(&dialog, current, arial_font(10, true), "white", "#182447");
    folder_box->setObjectName("folder_box");
    folder_box->setWordWrap(true);
    // Set before the height is measured, because the margins narrow the space for the text and add
    // to the label's height. A long path then wraps inside the box and pushes the buttons down.
    folder_box->setContentsMargins(scaled(12), scaled(10), scaled(12), scaled(10));
    folder_box->setGeometry(margin, y, inner, wrapped_height(folder_box, inner));
    // The two gaps are added before scaling so that they are rounded once: at factor 0.7, 26 gives
    // 18, whereas 18 and 8 scaled apart would give 13 + 6 = 19.
    y = folder_box->geometry().bottom() + 1 + scaled(18 + 8);

    auto* other = flat_button(&dialog, texts.tr("choose_other_dir"), arial_font(10, true),
                              ButtonLook{"#2a3e72", "white", "#304573", "white"}, 14, 10);
    auto* proceed = flat_button(&dialog, texts.tr("continue"), arial_font(10, true),
                                ButtonLook{"#19c37d", "white", "#16a868", "white"}, 24, 10);
    other->setObjectName("other_folder_button");
    proceed->setObjectName("continue_button");
    other->move(margin, y);
    proceed->move(margin + inner - proceed->width(), y);

    std::optional<std::string> result;
    QObject::connect(proceed, &QPushButton::clicked, &dialog, [&] {
        result = current;
        dialog.accept();
    });
    QObject::connect(other, &QPushButton::clicked, &dialog, [&] {
        const auto picked = choose_folder(owner, texts.tr("choose_install_dir_title"));
        // Cancelling the chooser leaves this dialog open and `result` empty, so the player can
        // still continue with the current folder or choose again.
        if (!picked) return;
        // The chosen folder is the parent of the install folder: picking "D:/Games" returns the
        // path of "Kestrune" inside it. The path helpers convert from and to UTF-8 around the
        // join.
        result = path_to_utf8(path_from_utf8(*picked) / "Kestrune");
        dialog.accept();
    });
    dialog.exec();
    return result;
}

// Blocks until the box is closed, and needs no answer because there is nothing to choose.
void show_error_box(QWidget* owner, const std::string& title, const std::string& message) {
    QMessageBox::critical(owner, QString::fromStdString(title), QString::fromStdString(message));
}

}  // namespace kestrune
