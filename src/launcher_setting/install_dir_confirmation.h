// The settings page's folder confirmation dialog: shows the installation folder about to be
// chosen and asks the player to confirm it.
#pragma once

#include <string>
#include <string_view>

class QWidget;

namespace kestrune {

// Modal, owned by `owner`, in the settings catalogue's `language`. True only when the confirm
// button was pressed; cancel and the close control give false.
bool ask_confirm_install_dir(QWidget* owner, std::string_view language, const std::string& final_path);

}  // namespace kestrune
