// The launcher's modal dialogs: the confirmation dialog (normal and danger), the install location
// dialog and the error box. Each waits in a nested event loop, so posted calls keep running.
#pragma once

#include <functional>
#include <optional>
#include <string>

class QWidget;

namespace kestrune {

class LauncherState;

// Title, background "#131a30", fixed size, centred.
void style_popup(QWidget* window, const std::string& title, int width = 560, int height = 280);

// True only when the confirm button was pressed. Empty texts take `ok` and `cancel`.
bool custom_confirm(QWidget* owner, const LauncherState& texts, const std::string& title, const std::string& message,
                    const std::string& confirm_text = {}, const std::string& cancel_text = {}, bool danger = false);

// Opens the platform's folder chooser; nullopt when the player cancels it.
using FolderChooser = std::function<std::optional<std::string>(QWidget* owner, const std::string& title)>;
FolderChooser platform_folder_chooser();

// The folder to install into: the saved one (continue), a chosen one joined with "Kestrune",
// or nullopt when the dialog is closed.
std::optional<std::string> ask_install_location(QWidget* owner, const LauncherState& texts,
                                                const FolderChooser& choose_folder);

// The platform's critical message box, owned by `owner`.
void show_error_box(QWidget* owner, const std::string& title, const std::string& message);

}  // namespace kestrune
