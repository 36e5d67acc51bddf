// The settings page: under a title and a description, five cards (launcher language, desktop
// shortcut, installation folder, uninstalling, download speed) that drive the main window's own
// operations and the settings file's download cap. It speaks its own small catalogue.
#pragma once

#include <QFrame>
#include <QString>
#include <string>
#include <string_view>

#include "foundation/catalogue.h"
#include "launcher_setting/settings_page_host.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

namespace kestrune {

class LauncherSettingsPage : public QFrame {
    // No Q_OBJECT: its static tr() would shadow the page's own lookup below.
public:
    // Built at once, unplaced and hidden; the window places it when it shows the page.
    LauncherSettingsPage(QWidget* parent, SettingsPageHost& app);

    std::string tr(std::string_view key, const TrArgs& args = {}) const;

    // Shows the installation folder saved at this moment.
    void refresh_install_path();
    // The language selector's choice: "English" gives English, anything else French. The window
    // may rebuild itself and delete this page later: nothing here touches the page afterwards.
    void on_language_change(const QString& value);
    // The installation folder card's button: folder chooser, confirmation, then the folder change.
    void choose_install_dir();
    bool ask_confirm_install_dir(const std::string& final_path);

    QString language_var;
    QLabel* install_path_label = nullptr;
    QComboBox* language_selector = nullptr;
    QComboBox* download_limit_selector = nullptr;  // each entry's data: its cap in bytes per second
    QCheckBox* shortcut_checkbox = nullptr;
    QPushButton* shortcut_button = nullptr;
    QPushButton* choose_dir_button = nullptr;
    QPushButton* uninstall_button = nullptr;

private:
    // "en" or "fr": the launcher's language, French for anything else.
    std::string _get_language() const;

    using ContentBuilder = void (LauncherSettingsPage::*)(QWidget* parent);

    void build_ui();
    void create_card(QWidget* parent, const std::string& title, const std::string& description, const QString& border,
                     ContentBuilder content_builder);
    void build_language_content(QWidget* parent);
    void build_shortcut_content(QWidget* parent);
    void build_install_content(QWidget* parent);
    void build_uninstall_content(QWidget* parent);
    void build_download_content(QWidget* parent);

    SettingsPageHost& app;
};

}  // namespace kestrune
