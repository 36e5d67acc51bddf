// What the settings page asks of the window that holds it: the shared state, the installation
// folder, and the window's own operations. The window implements it, so the page needs no
// knowledge of the window.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "update/launcher_state.h"
#include "widgets/dialogs.h"

class QWidget;

namespace kestrune {

class SettingsPageHost {
public:
    virtual const std::shared_ptr<LauncherState>& state() const = 0;
    virtual std::string get_current_install_dir() const = 0;
    virtual void set_language(std::string_view language) = 0;
    virtual void set_install_dir(const std::string& install_dir) = 0;
    virtual void uninstall_game() = 0;
    virtual void force_create_desktop_shortcut() = 0;
    // The window the page's dialogs belong to, and the folder chooser they open.
    virtual QWidget* dialog_owner() = 0;
    virtual const FolderChooser& folder_chooser() const = 0;

protected:
    ~SettingsPageHost() = default;
};

}  // namespace kestrune
