/*
 * Builds a modal dialog around one path and returns the player's answer. The widgets are laid out
 * top to bottom, the two buttons are wired to end the dialog, and exec then blocks until one of
 * them or the close control does.
 */
#include "launcher_setting/install_dir_confirmation.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "launcher_setting/settings_catalogue.h"
#include "widgets/dialogs.h"
#include "widgets/launcher_dialog.h"
#include "widgets/ui_scale.h"
#include "widgets/widget_look.h"

namespace kestrune {

bool ask_confirm_install_dir(QWidget* owner, std::string_view language, const std::string& final_path) {
    // The view is copied into the lambda, not the text behind it; that suffices because the lambda
    // is used only while the caller's argument is alive.
    auto text = [language](std::string_view key) { return settings_tr(language, key); };
    // Like the window's own dialogs: only a click on a button or the close control ends it.
    LauncherDialog dialog(owner);
    style_popup(&dialog, text("confirm_folder_title"), scaled(560), scaled(280));

    auto* column = new QVBoxLayout(&dialog);
    column->setContentsMargins(scaled(24), scaled(24), scaled(24), 0);
    column->setSpacing(0);
    column->addWidget(styled_label(&dialog, text("confirm_install_dir"), arial_font(18, true), "#00d4ff", "#131a30"));
    column->addSpacing(scaled(8));
    column->addWidget(styled_label(&dialog, text("install_here"), arial_font(10, false), "#dbe7ff", "#131a30"));
    column->addSpacing(scaled(12));
    auto* path_box = styled_label(&dialog, final_path, arial_font(10, true), "white", "#182447");
    path_box->setObjectName("path_box");
    // The dialog gets one set width, so a long path has to wrap instead of widening the box.
    path_box->setWordWrap(true);
    path_box->setContentsMargins(scaled(12), scaled(10), scaled(12), scaled(10));
    column->addWidget(path_box);
    column->addSpacing(scaled(22));

    auto* row = new QHBoxLayout();
    column->addLayout(row);
    // Takes the spare height below the buttons, so the rows above keep their spacing.
    column->addStretch(1);
    auto* cancel = flat_button(&dialog, text("cancel"), arial_font(10, true),
                               ButtonLook{"#2a3e72", "white", "#304573", "white"}, 24, 10);
    auto* confirm = flat_button(&dialog, text("confirm"), arial_font(10, true),
                                ButtonLook{"#19c37d", "white", "#16a868", "white"}, 24, 10);
    cancel->setObjectName("cancel_button");
    confirm->setObjectName("confirm_button");
    row->addWidget(cancel);
    // The stretch between the buttons pushes cancel to the left edge and confirm to the right.
    row->addStretch(1);
    row->addWidget(confirm);

    // Starts as false and changes only in the confirm handler, so every other way out counts as a
    // refusal. The handler may capture locals by reference because exec returns before they go out
    // of scope.
    bool result = false;
    QObject::connect(confirm, &QPushButton::clicked, &dialog, [&] {
        result = true;
        dialog.accept();
    });
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    dialog.exec();
    return result;
}

}  // namespace kestrune
