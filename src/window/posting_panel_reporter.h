// The launcher panel as the status check and the install run see it: every call is posted to
// the UI thread in order and reaches the panel of the window's current build when it runs.
#pragma once

#include <functional>
#include <memory>

#include <QPointer>

#include "update/panel_reporter.h"

namespace kestrune {

class KestruneLauncher;

class PostingPanelReporter : public PanelReporter, public std::enable_shared_from_this<PostingPanelReporter> {
public:
    // Create on the UI thread; may then be used from any thread.
    static std::shared_ptr<PostingPanelReporter> create(KestruneLauncher* window);

    void set_status(const std::string& text) override;
    void set_button(const std::string& text, const std::string& color, bool enabled) override;
    void set_progress(int value) override;
    void set_progress_line(int value, const std::string& text) override;
    void show_update_widgets() override;
    void hide_update_widgets() override;
    void show_error(const std::string& title, const std::string& message) override;
    void end_launcher() override;

private:
    explicit PostingPanelReporter(KestruneLauncher* window) : window_(window) {}
    // Posts to the application object, which outlives the window: a call that runs after the
    // window is gone finds the pointer cleared and does nothing.
    void post(std::function<void(KestruneLauncher&)> call);

    QPointer<KestruneLauncher> window_;  // read on the UI thread only
};

}  // namespace kestrune
