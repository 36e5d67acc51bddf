/*
 * Builds the launcher's main window hidden, prepares its pictures and native window while it
 * waits, and shows it after a short delay. The constructor and rebuild_ui share one path:
 * build_contents creates the widgets, then schedule_show sets the timers that lead to
 * prepare_for_showing and show. A language change updates the shared state first and then rebuilds
 * everything, because texts are looked up while widgets are built. The news carousel and the
 * background live on across rebuilds, while the cards, links bar, settings page and launcher panel
 * are replaced. Timers start the check and news threads once the window is up.
 */
#include "window/kestrune_launcher.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include "build_settings.h"
#include "foundation/language.h"
#include "foundation/locations.h"
#include "foundation/settings.h"
#include "platform/browser.h"
#include "platform/paths.h"
#include "widgets/button_look.h"
#include "widgets/center_window.h"
#include "widgets/ui_scale.h"
#include "widgets/ui_thread.h"
#include "widgets/widget_look.h"
#include "window/launcher_application.h"
#include "window/launcher_background.h"
#include "window/launcher_panel.h"
#include "window/posting_panel_reporter.h"

namespace kestrune {

namespace {
constexpr const char* kCardStyle = "background-color: #131a30; border: 1px solid #22345c;";
// Where the panels and the settings page go in the 1280 x 980 window, before scaling.
constexpr QRect kLeftCard{24, 190, 420, 730};
constexpr QRect kRightCard{458, 190, 798, 730};
// Spans both cards and the gap between them: 24 + 1232 and 458 + 798 both end at 1256, which
// leaves 24 at the right edge.
constexpr QRect kSettingsPage{24, 190, 1232, 730};

QFrame* make_card(QWidget* parent, const char* name) {
    auto* frame = new QFrame(parent);
    frame->setObjectName(name);
    // Selector by name, so that the border does not cascade to the widgets inside.
    frame->setStyleSheet(QString("QFrame#%1 { %2 }").arg(name, kCardStyle));
    return frame;
}

}  // namespace

KestruneLauncher::KestruneLauncher(WindowTimings timings)
    : open_link(platform::open_in_browser),
      timings_(timings),
      state_(std::make_shared<LauncherState>(get_launcher_language())),
      reporter_(PostingPanelReporter::create(this)),
      news_(new NewsCarousel(this, state_, timings.news)),
      background_(new LauncherBackground(this, state_, timings.background_redraw_ms)) {
    // One opener for the whole window: the news panel's article button goes through it too.
    news_->open_link = [this](const std::string& address) { open_link(address); };
    hide();
    setWindowTitle(QString::fromStdString(tr("launcher_title")));
    center_window(this, scaled(kWidth), scaled(kHeight));
    setFixedSize(scaled(kWidth), scaled(kHeight));
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, QColor("#0b1020"));
    setPalette(colours);

    build_contents();
    schedule_show();
    // Timers with `this` as context are dropped when the window is destroyed, so their lambdas
    // cannot run on a dead window. By default the check starts at 400 ms and the news at 600 ms,
    // after the window is shown at 80 ms.
    QTimer::singleShot(timings_.first_check_ms, this, [this] { start_check_thread(); });
    QTimer::singleShot(timings_.first_news_ms, this, [this] { start_news_thread(); });
    auto* recheck = new QTimer(this);
    connect(recheck, &QTimer::timeout, this, [this] { start_offline_recheck(); });
    recheck->start(timings_.offline_recheck_ms);
}

// Defined here, where LauncherPanel is a complete type; the header only declares it, and
// unique_ptr needs the full type to delete it.
KestruneLauncher::~KestruneLauncher() = default;

std::string KestruneLauncher::get_current_install_dir() const { return path_to_utf8(get_install_dir()); }

void KestruneLauncher::ui(std::function<void()> call) { post_to_ui(this, std::move(call)); }

void KestruneLauncher::schedule_show() {
    // Cleared for each build, so that the new widgets get their pictures and polish even if an
    // earlier build was already prepared.
    prepared_for_showing_ = false;
    // A zero delay fires once control is back in the event loop, after the code that is building
    // the window has returned.
    QTimer::singleShot(0, this, [this] { prepare_for_showing(); });
    QTimer::singleShot(timings_.show_delay_ms, this, [this] {
        // Does nothing if the zero timer has already run. A show timer left over from an earlier
        // build also passes through here, so it cannot show an unprepared window.
        prepare_for_showing();
        show();
    });
}

void KestruneLauncher::prepare_for_showing() {
    if (prepared_for_showing_) return;
    prepared_for_showing_ = true;
    // The work of the UI thread first: the background's pictures are read on a worker meanwhile.
    set_launcher_icon();
    launcher_panel_->load_random_mascot();
    // Comes before the polishing loop, so that the label it puts in the window is polished with
    // the rest.
    load_launcher_background();
    // Each widget by itself: a window polished at an earlier build no longer walks its new children.
    for (QWidget* widget : findChildren<QWidget*>()) widget->ensurePolished();
    ensurePolished();
    create();
}

void KestruneLauncher::set_launcher_icon() {
    // Any failure leaves the toolkit's default icon.
    const QIcon icon(QString::fromStdString(path_to_utf8(resource_path("logo.ico"))));
    if (!icon.isNull()) setWindowIcon(icon);
}

void KestruneLauncher::build_contents() {
    // The window is hidden until prepare_for_showing has put the pictures in: they are not seen
    // before, so they are read while the window waits to be shown, from before its widgets are
    // built (the read needs only the window's size).
    background_->read_ahead();
    build_ui();
    // Delivers the waiting layout requests now, so that sizes are settled while the window is
    // still hidden.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
}

// The cards must exist before the two columns, which are built inside them. The same holds after a
// rebuild, when the card pointers start out null.
void KestruneLauncher::build_ui() {
    build_top_links();
    left_card = make_card(this, "left_card");
    left_card->setGeometry(scaled(kLeftCard));
    right_card = make_card(this, "right_card");
    right_card->setGeometry(scaled(kRightCard));
    settings_page = new LauncherSettingsPage(this, *this);
    build_update_column();
    build_news_column();
    // Runs from the event loop, after the whole build has finished.
    QTimer::singleShot(timings_.soften_ms, this, [this] { soften_buttons(this); });
}

void KestruneLauncher::build_top_links() {
    top_links = make_card(this, "top_links");
    auto* row = new QHBoxLayout(top_links);
    // Each button keeps 8 px beside it and 10 px above and below.
    row->setContentsMargins(scaled(8), scaled(10), scaled(8), scaled(10));
    row->setSpacing(scaled(16));
    const QString padding = QString("padding: %1 %2;").arg(scaled_px(10), scaled_px(16));
    auto add_button = [&](const std::string& text, const ButtonLook& look, std::function<void()> action) {
        auto* button = new QPushButton(QString::fromStdString(text), top_links);
        button->setFont(arial_font(10, true));
        button->setCursor(Qt::PointingHandCursor);
        apply_button_look(button, look, padding);
        connect(button, &QPushButton::clicked, this, [action = std::move(action)] { run_guarded(action); });
        row->addWidget(button);
        return button;
    };
    const ButtonLook link_look{"#182447", "white", "#22345c", "white"};
    // Both addresses are looked up at build time and copied into the button actions; a new
    // language reaches them through the rebuild.
    const std::string website = tr("website_url");
    const std::string discord = tr("discord_url");
    add_button(tr("nav_home"), link_look, [this] { show_home_page(); });
    add_button(tr("nav_website"), link_look, [this, website] { open_link(website); });
    add_button(tr("nav_discord"), link_look, [this, discord] { open_link(discord); });
    add_button(tr("nav_instagram"), link_look, [this] { open_link(build::INSTAGRAM_URL); });
    add_button(tr("nav_facebook"), link_look, [this] { open_link(build::FACEBOOK_URL); });
    // The stretch takes the spare width and pushes the settings button to the right end.
    row->addStretch(1);
    add_button("\u2699\uFE0F", ButtonLook{"#2a3e72", "white", "#304573", "white"}, [this] { show_settings_page(); });
    // Asked for after the last button is added, since the row's content decides the height. The
    // bar is placed by hand, as the window itself has no layout.
    const int height = top_links->sizeHint().height();
    // The width is the difference of two scaled edges, not a scaled width, so rounding cannot move
    // the right edge away from scaled(1256). Unscaled it is 1256 - 24 = 1232.
    top_links->setGeometry(scaled(24), scaled(112), scaled(kWidth - 24) - scaled(24), height);
}

void KestruneLauncher::build_update_column() {
    // On a rebuild, this assignment destroys the previous panel, after the new one has been
    // constructed. Until then launcher_panel_ still refers to the old build.
    launcher_panel_ = std::make_unique<LauncherPanel>(left_card, *state_, [this] { on_main_button_click(); });
}

void KestruneLauncher::build_news_column() { news_->build_news_column(right_card); }

void KestruneLauncher::load_launcher_background() { bg_label = background_->load_launcher_background(); }

void KestruneLauncher::start_news_thread() { news_->start_news_thread(); }

bool KestruneLauncher::custom_confirm(const std::string& title, const std::string& message,
                                      const std::string& confirm_text, const std::string& cancel_text, bool danger) {
    // The qualification is needed because the member of the same name hides the free function.
    return kestrune::custom_confirm(this, *state_, title, message, confirm_text, cancel_text, danger);
}

std::optional<std::string> KestruneLauncher::ask_install_location() {
    // choose_folder is read at each call, so a chooser replaced after construction takes effect.
    return kestrune::ask_install_location(this, *state_, choose_folder);
}

void KestruneLauncher::show_home_page() {
    settings_page->hide();
    left_card->setGeometry(scaled(kLeftCard));
    right_card->setGeometry(scaled(kRightCard));
    left_card->show();
    right_card->show();
}

void KestruneLauncher::refresh_settings_page() {
    // The pointer is null between rebuild_ui clearing it and build_ui creating the next page.
    if (settings_page) settings_page->refresh_install_path();
}

void KestruneLauncher::show_settings_page() {
    left_card->hide();
    right_card->hide();
    // Refreshed on each visit, as the folder may have changed since the page was last shown.
    refresh_settings_page();
    settings_page->setGeometry(scaled(kSettingsPage));
    settings_page->show();
}

void KestruneLauncher::set_language(std::string_view language) {
    // Cleaned before the comparison, so another spelling of the current language does not cause a
    // rebuild.
    const std::string code = clean_language(language);
    if (code == state_->current_language()) return;
    // Must precede rebuild_ui: tr() reads the language from this state while the new widgets are
    // built.
    state_->set_current_language(code);
    set_launcher_language(code);
    news_->forget_cards();
    rebuild_ui();
    // The rebuilt panels need their content again. With the default 100 and 200 ms, both threads
    // start after the window's 80 ms show delay.
    QTimer::singleShot(timings_.language_check_ms, this, [this] { start_check_thread(); });
    QTimer::singleShot(timings_.language_news_ms, this, [this] { start_news_thread(); });
}

void KestruneLauncher::rebuild_ui() {
    hide();
    // The caller may be a widget about to go (the settings page's selector): delete later.
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // Hidden at once because deletion waits for the event loop; until then, old and new
        // widgets are children of the window together.
        child->hide();
        child->deleteLater();
    }
    // These would dangle once the deferred deletion runs. Null also marks the time without a
    // build, which refresh_settings_page checks for.
    top_links = nullptr;
    left_card = right_card = nullptr;
    settings_page = nullptr;
    bg_label = nullptr;
    news_->drop_images();
    setWindowTitle(QString::fromStdString(tr("launcher_title")));
    build_contents();
    schedule_show();
}

}  // namespace kestrune
