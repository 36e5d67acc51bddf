// How the status check and the install run report to the launcher panel. The window posts each
// call to the UI thread in order; tests record them.
#pragma once

#include <string>

namespace kestrune {

class PanelReporter {
public:
    virtual ~PanelReporter() = default;
    virtual void set_status(const std::string& text) = 0;
    virtual void set_button(const std::string& text, const std::string& color, bool enabled) = 0;
    virtual void set_progress(int value) = 0;
    // While a run downloads: the bar's value that its bytes have reached (never below a value posted
    // before) and the line that says how much has come, how fast and how long is left. An empty
    // text clears the line.
    virtual void set_progress_line(int value, const std::string& text) = 0;
    virtual void show_update_widgets() = 0;
    virtual void hide_update_widgets() = 0;
    // The platform's critical message box.
    virtual void show_error(const std::string& title, const std::string& message) = 0;
    // Ends the launcher as closing its window does: a newer launcher's installer is replacing it.
    virtual void end_launcher() = 0;
};

}  // namespace kestrune
