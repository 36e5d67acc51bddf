// The launcher panel, the home page's left card: status text, progress bar, version label, the
// main button, and a random mascot at the bottom. Rebuilt with the window at every build.
#pragma once

#include <functional>
#include <string>

#include <QImage>

#include "update/panel_reporter.h"

class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;

namespace kestrune {

class LauncherState;

class LauncherPanel : public PanelReporter {
public:
    // Builds the panel inside `card` in the checking row, still without its mascot.
    LauncherPanel(QFrame* card, const LauncherState& state, std::function<void()> on_main_button_click);
    // Shows one of the resource folder's mascots at the bottom of the card; without one when none
    // can be read. Once per panel, before the window is shown.
    void load_random_mascot();

    void set_status(const std::string& text) override;
    void set_button(const std::string& text, const std::string& color = "#19c37d", bool enabled = true) override;
    void set_progress(int value) override;
    void set_progress_line(int value, const std::string& text) override;
    void show_update_widgets() override;
    void hide_update_widgets() override;
    // The error box, owned by the main window.
    void show_error(const std::string& title, const std::string& message) override;
    // Closes the window the panel lies in.
    void end_launcher() override;
    // Disables the main button, keeping its text and colour.
    void disable_button();

    QLabel* status_label = nullptr;
    QProgressBar* progress = nullptr;
    QLabel* version_label = nullptr;
    QLabel* progress_line = nullptr;  // in the version label's row, right-aligned to the bar's end
    QPushButton* start_button = nullptr;
    QLabel* mascot_label = nullptr;
    QImage mascotte_tk;  // the mascot shown, held as long as it is shown

private:
    void relayout();

    QFrame* card_;
    bool update_widgets_shown_ = true;
};

}  // namespace kestrune
