// The main window: shared state, layout, page switching, rebuild on a language change, and the
// operations that the panels, dialogs and the settings page call.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <QPointer>
#include <QWidget>

#include "foundation/catalogue.h"
#include "update/launcher_state.h"

class QFrame;
class QLabel;

namespace kestrune {

// Intervals of the window's own timers; tests shorten them.
struct WindowTimings {
    int show_delay_ms = 80;
    int first_check_ms = 400;
    int first_news_ms = 600;
    int language_check_ms = 100;
    int language_news_ms = 200;
    int soften_ms = 50;
};

class KestruneLauncher : public QWidget {
    // No Q_OBJECT: its static tr() would shadow the catalogue lookup below.
public:
    static constexpr int kWidth = 1280;
    static constexpr int kHeight = 980;

    explicit KestruneLauncher(WindowTimings timings = {});
    ~KestruneLauncher() override;

    // Shared with worker threads; lives as long as any of them.
    const std::shared_ptr<LauncherState>& state() const { return state_; }

    std::string tr(std::string_view key, const TrArgs& args = {}) const { return state_->tr(key, args); }
    std::string current_language() const { return state_->current_language(); }
    std::string get_current_install_dir() const;

    // Posts `call` to the UI thread; dropped if the window is gone by then.
    void ui(std::function<void()> call);

    void set_language(std::string_view language);
    void rebuild_ui();
    void show_home_page();
    void show_settings_page();

    void start_check_thread();
    void start_news_thread();

    // Widgets of the current build (replaced by every rebuild).
    QFrame* top_links = nullptr;
    QFrame* left_card = nullptr;
    QFrame* right_card = nullptr;
    QWidget* settings_page = nullptr;
    QLabel* bg_label = nullptr;

private:
    void build_ui();
    void build_top_links();
    void build_update_column();
    void build_news_column();
    void load_launcher_background();
    void open_link(const std::string& address);
    void schedule_show();

    WindowTimings timings_;
    std::shared_ptr<LauncherState> state_;
};

}  // namespace kestrune
