// The main window: shared state, layout, page switching, rebuild on a language change, and the
// operations that the panels, dialogs and the settings page call.
#pragma once

#include <QPointer>
#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "foundation/catalogue.h"
#include "launcher_setting/launcher_settings_page.h"
#include "news/panel/news_carousel.h"
#include "update/install_run.h"
#include "update/launcher_state.h"

class QFrame;
class QLabel;

#include "widgets/dialogs.h"

namespace kestrune {

class LauncherBackground;
class LauncherPanel;
class PostingPanelReporter;

// Intervals of the window's own timers; tests shorten them.
struct WindowTimings {
    int show_delay_ms = 80;
    int first_check_ms = 400;
    int first_news_ms = 600;
    int language_check_ms = 100;
    int language_news_ms = 200;
    int soften_ms = 50;
    int close_after_launch_ms = 300;
    int background_redraw_ms = 80;
    // How often the site is tried again while the installed game is offered without it.
    int offline_recheck_ms = 60000;
    NewsTimings news{};
};

class KestruneLauncher : public QWidget, public SettingsPageHost {
    // No Q_OBJECT: its static tr() would shadow the catalogue lookup below.
public:
    static constexpr int kWidth = 1280;
    static constexpr int kHeight = 980;

    explicit KestruneLauncher(WindowTimings timings = {});
    ~KestruneLauncher() override;

    // Shared with worker threads; lives as long as any of them.
    const std::shared_ptr<LauncherState>& state() const override { return state_; }

    std::string tr(std::string_view key, const TrArgs& args = {}) const { return state_->tr(key, args); }
    std::string current_language() const { return state_->current_language(); }
    std::string get_current_install_dir() const override;

    // Posts `call` to the UI thread; dropped if the window is gone by then.
    void ui(std::function<void()> call);

    void set_language(std::string_view language) override;
    void rebuild_ui();
    void show_home_page();
    void show_settings_page();

    void start_check_thread();
    // A quiet try of the site, when the installed game is offered without it and no try runs.
    void start_offline_recheck();
    void start_news_thread();

    // The main button's action and the only way an install/update run starts.
    void on_main_button_click();
    void start_update_thread();

    // Starts the game and closes the launcher shortly after; throws when it cannot start.
    void launch_game(const std::string& launch_file);
    // Changes the installation folder, offering to move an existing installation along.
    void set_install_dir(const std::string& install_dir) override;
    void uninstall_game() override;
    void force_create_desktop_shortcut() override;

    bool custom_confirm(const std::string& title, const std::string& message, const std::string& confirm_text = {},
                        const std::string& cancel_text = {}, bool danger = false);
    std::optional<std::string> ask_install_location();
    // The folder chooser the install location dialog opens; tests put their own here.
    FolderChooser choose_folder = platform_folder_chooser();
    // Opens the links bar's and the news articles' web pages; tests put a recorder here.
    std::function<void(const std::string&)> open_link;
    QWidget* dialog_owner() override { return this; }
    const FolderChooser& folder_chooser() const override { return choose_folder; }

    // The background artwork; it outlives rebuilds.
    const LauncherBackground& background() const { return *background_; }
    // The launcher panel of the current build.
    LauncherPanel& panel() { return *launcher_panel_; }
    // The news carousel; it outlives rebuilds.
    NewsCarousel& news() { return *news_; }

    // Widgets of the current build (replaced by every rebuild).
    QFrame* top_links = nullptr;
    QFrame* left_card = nullptr;
    QFrame* right_card = nullptr;
    LauncherSettingsPage* settings_page = nullptr;
    QLabel* bg_label = nullptr;

private:
    // The window's contents and background, built hidden, with pending layout processed.
    void build_contents();
    void build_ui();
    void build_top_links();
    void build_update_column();
    void build_news_column();
    void load_launcher_background();
    void set_launcher_icon();
    // Shows the window after its delay. The wait is spent on what the hidden window does not need
    // until it is seen (prepare_for_showing), so that showing it takes little more than mapping it.
    void schedule_show();
    // Puts in the window's pictures (icon, background, mascot), has the style polish every widget
    // and creates the native window. Once per build; showing does it first if the wait did not.
    void prepare_for_showing();
    // Tells the player that the folder or the game files cannot be touched while a run works.
    bool refuse_while_running();
    // Shows the saved installation folder on the settings page, when there is one.
    void refresh_settings_page();
    RunServices run_services() const;

    WindowTimings timings_;
    // Set on the UI thread when a quiet try starts, cleared by the try's worker when it ends.
    std::shared_ptr<std::atomic<bool>> rechecking_ = std::make_shared<std::atomic<bool>>(false);
    bool prepared_for_showing_ = false;
    std::shared_ptr<LauncherState> state_;
    std::shared_ptr<PostingPanelReporter> reporter_;
    std::unique_ptr<LauncherPanel> launcher_panel_;
    NewsCarousel* news_ = nullptr;              // child object of the window
    LauncherBackground* background_ = nullptr;  // child object of the window; outlives rebuilds
};

}  // namespace kestrune
