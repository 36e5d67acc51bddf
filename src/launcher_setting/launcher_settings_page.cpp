/*
 * Builds the settings page once, in the constructor, as a title, a description and a stack of
 * cards, and turns the player's clicks into calls on the host window. create_card makes a frame
 * with an empty body and hands that body to a member function that fills it. Texts go through tr,
 * which asks the host's state for the language at each call, so labels already built keep the
 * language they were built in. The shortcut box writes straight into the shared state and the
 * download selector saves its cap itself; the other controls go through the host.
 */
#include "launcher_setting/launcher_settings_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QVBoxLayout>

#include "foundation/locations.h"
#include "foundation/settings.h"
#include "launcher_setting/download_limit_choices.h"
#include "launcher_setting/install_dir_confirmation.h"
#include "launcher_setting/settings_catalogue.h"
#include "platform/paths.h"
#include "widgets/ui_scale.h"
#include "widgets/widget_look.h"

namespace kestrune {

namespace {

constexpr const char* kPage = "#131a30";
constexpr const char* kCard = "#182447";
constexpr const char* kDangerBorder = "#8a3145";
const ButtonLook kBlueButton{"#2a3e72", "white", "#22345c", "white"};
const ButtonLook kDangerButton{"#c0392b", "white", "#22345c", "white"};

// A frame in `background` whose rule does not cascade to the widgets inside it.
QFrame* plain_frame(QWidget* parent, const QString& name, const QString& background, const QString& border = {}) {
    auto* frame = new QFrame(parent);
    frame->setObjectName(name);
    const QString line = border.isEmpty() ? QString("border: 0px;") : QString("border: 1px solid %1;").arg(border);
    // The rule finds its frame by object name, so `name` must be the one set above and must be
    // usable in a style sheet selector as it stands.
    frame->setStyleSheet(QString("QFrame#%1 { background-color: %2; %3 }").arg(name, background, line));
    return frame;
}

// A drop-down in the page's look: light text on the blue of the buttons, a lighter blue when
// pointed at or open, and a list in the cards' colour.
QComboBox* selector(QWidget* parent, const QString& name, const QStringList& entries) {
    auto* combo = new QComboBox(parent);
    combo->setObjectName(name);
    // The rules before anything else: setting them restyles every child the selector has by then.
    combo->setStyleSheet(QString("QComboBox { background-color: #2a3e72; color: white; border: 0px; padding: %1 %2; }")
                             .arg(scaled_px(4), scaled_px(8)) +
                         "QComboBox:hover, QComboBox:on { background-color: #304573; color: white; }"
                         "QComboBox QAbstractItemView { background-color: #182447; color: white; border: 0px;"
                         " selection-background-color: #2a3e72; selection-color: white; outline: 0px; }");
    combo->addItems(entries);
    combo->setFont(arial_font(9, true));
    combo->setMinimumContentsLength(12);
    // The width hint follows the 12 characters set above and not the entries, so a long label
    // added later does not widen the selector.
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    combo->setCursor(Qt::PointingHandCursor);
    combo->setFocusPolicy(Qt::NoFocus);
    // A plain list view takes the item rules above (the style's own delegate would not).
    combo->setView(new QListView(combo));
    return combo;
}

QHBoxLayout* bare_row(QWidget* parent) {
    auto* row = new QHBoxLayout(parent);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    return row;
}

}  // namespace

// The host must be ready to answer when the page is constructed: build_ui already asks it for the
// language, the installation folder and the shortcut choice. Only a reference is kept, and the
// click handlers use it, so the host must outlive the page.
LauncherSettingsPage::LauncherSettingsPage(QWidget* parent, SettingsPageHost& app) : QFrame(parent), app(app) {
    setObjectName("settings_page");
    setStyleSheet(QString("QFrame#settings_page { background-color: %1; border: 0px; }").arg(kPage));
    hide();
    build_ui();
}

std::string LauncherSettingsPage::_get_language() const { return settings_language(app.state()->current_language()); }

std::string LauncherSettingsPage::tr(std::string_view key, const TrArgs& args) const {
    return settings_tr(_get_language(), key, args);
}

void LauncherSettingsPage::build_ui() {
    // Set before the cards are built, and spelled exactly like an entry of the language selector:
    // build_language_content selects by this text, and a text that matches no entry would leave
    // the first one selected.
    language_var = _get_language() == "en" ? "English" : "Français";

    auto* wrapper = new QVBoxLayout(this);
    wrapper->setContentsMargins(scaled(28), scaled(22), scaled(28), scaled(18));
    wrapper->setSpacing(0);
    auto* title = styled_label(this, tr("settings_title"), arial_font(24, true), "white", kPage);
    title->setObjectName("settings_title");
    wrapper->addWidget(title);
    wrapper->addSpacing(scaled(6));
    auto* description = styled_label(this, tr("settings_desc"), arial_font(10, false), "#c8d4ff", kPage);
    description->setObjectName("settings_desc");
    wrapper->addWidget(description);
    wrapper->addSpacing(scaled(18));

    auto* cards = plain_frame(this, "cards", kPage);
    auto* stack = new QVBoxLayout(cards);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    wrapper->addWidget(cards, 1);

    create_card(cards, tr("language_section"), tr("language_desc"), "#2a3e72",
                &LauncherSettingsPage::build_language_content);
    create_card(cards, tr("shortcut_section"), tr("shortcut_desc"), "#2a3e72",
                &LauncherSettingsPage::build_shortcut_content);
    create_card(cards, tr("install_section"), tr("install_desc"), "#2a3e72",
                &LauncherSettingsPage::build_install_content);
    create_card(cards, tr("uninstall_section"), tr("uninstall_desc"), kDangerBorder,
                &LauncherSettingsPage::build_uninstall_content);
    create_card(cards, tr("download_section"), tr("download_desc"), "#2a3e72",
                &LauncherSettingsPage::build_download_content);
    // Takes the spare height, so the cards stay together at the top. It has to come after the last
    // card: create_card appends to this layout and counts its items.
    stack->addStretch(1);
}

void LauncherSettingsPage::create_card(QWidget* parent, const std::string& title, const std::string& description,
                                       const QString& border, ContentBuilder content_builder) {
    // `parent` must already have a QVBoxLayout, as build_ui gives `cards`; the cast does not check
    // it.
    auto* stack = static_cast<QVBoxLayout*>(parent->layout());
    // Each card adds two items to the stack, itself and the spacing below it, so half the count is
    // the card's number: the first card finds 0 items and becomes card_0, the fifth finds 8 and
    // becomes card_4.
    auto* card = plain_frame(parent, QString("card_%1").arg(stack->count() / 2), kCard, border);
    stack->addWidget(card);
    stack->addSpacing(scaled(12));

    // The 1 px border lies inside the card: the insets count from inside it.
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(scaled(18) + 1, scaled(12) + 1, scaled(18) + 1, scaled(12) + 1);
    column->setSpacing(0);
    // The border colour doubles as the sign of a dangerous action: kDangerBorder gives a pink
    // title, any other border the usual cyan. QString compares the characters here, not the
    // pointers.
    const QString title_colour = border == kDangerBorder ? "#ffb3b3" : "#00d4ff";
    auto* title_label = styled_label(card, title, arial_font(14, true), title_colour, kCard);
    title_label->setObjectName("card_title");
    column->addWidget(title_label);
    column->addSpacing(scaled(3));
    auto* description_label = styled_label(card, description, arial_font(9, false), "#c8d4ff", kCard);
    description_label->setObjectName("card_description");
    description_label->setWordWrap(true);
    description_label->setMaximumWidth(scaled(1080));
    column->addWidget(description_label);
    column->addSpacing(scaled(6));

    // Handed over without a layout, because each content builder installs its own and a widget
    // takes only one.
    auto* body = plain_frame(card, "card_body", kCard);
    column->addWidget(body);
    (this->*content_builder)(body);
}

void LauncherSettingsPage::build_language_content(QWidget* parent) {
    auto* row = bare_row(parent);
    row->addWidget(styled_label(parent, tr("language_label"), arial_font(10, true), "#dbe7ff", kCard));
    row->addStretch(1);

    language_selector = selector(parent, "language_selector", {"Français", "English"});
    language_selector->setCurrentText(language_var);
    row->addWidget(language_selector);
    // textActivated answers to the player's choice and not to setCurrentText, so building the page
    // never starts a language change. It is also sent when the entry already shown is picked
    // again, so set_language can receive the language in use.
    connect(language_selector, &QComboBox::textActivated, this, [this](const QString& value) {
        language_var = value;
        on_language_change(value);  // last: the page may be on its way out after this
    });
}

void LauncherSettingsPage::build_shortcut_content(QWidget* parent) {
    auto* row = bare_row(parent);
    shortcut_checkbox = new QCheckBox(QString::fromStdString(tr("shortcut_checkbox")), parent);
    shortcut_checkbox->setObjectName("shortcut_checkbox");
    shortcut_checkbox->setFont(arial_font(10, true));
    shortcut_checkbox->setCursor(Qt::PointingHandCursor);
    shortcut_checkbox->setFocusPolicy(Qt::NoFocus);
    shortcut_checkbox->setStyleSheet(
        QString("QCheckBox { color: #dbe7ff; background-color: #182447; spacing: %1; }").arg(scaled_px(8)) +
        "QCheckBox:hover { color: white; }");
    // The indicator's box takes the base colour.
    QPalette colours = shortcut_checkbox->palette();
    colours.setColor(QPalette::Base, QColor("#0b1020"));
    colours.setColor(QPalette::Text, Qt::white);
    shortcut_checkbox->setPalette(colours);
    // Checked before the signal is connected: toggled also answers to setChecked, and the other
    // order would write the value just read back into the state.
    shortcut_checkbox->setChecked(app.state()->create_shortcut_var.load());
    // Ticking the box only records the choice for later; nothing is created or removed here. The
    // button beside it asks the host for a shortcut directly.
    connect(shortcut_checkbox, &QCheckBox::toggled, this,
            [this](bool checked) { app.state()->create_shortcut_var.store(checked); });
    row->addWidget(shortcut_checkbox);
    row->addStretch(1);

    shortcut_button = flat_button(parent, tr("create_shortcut"), arial_font(9, true), kBlueButton, 16, 8);
    shortcut_button->setObjectName("create_shortcut_button");
    connect(shortcut_button, &QPushButton::clicked, this, [this] { app.force_create_desktop_shortcut(); });
    row->addWidget(shortcut_button);
}

void LauncherSettingsPage::build_install_content(QWidget* parent) {
    auto* grid = new QGridLayout(parent);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(scaled(12));
    // The path's column takes all the spare width, and the button keeps its own size at the right.
    grid->setColumnStretch(0, 1);

    // Shows the folder as it is while the page is built; later changes appear through
    // refresh_install_path.
    install_path_label = styled_label(parent, app.get_current_install_dir(), arial_font(9, true), "white", "#0f172d");
    install_path_label->setObjectName("install_path_label");
    install_path_label->setWordWrap(true);
    install_path_label->setContentsMargins(scaled(12), scaled(9), scaled(12), scaled(9));
    grid->addWidget(install_path_label, 0, 0);

    choose_dir_button = flat_button(parent, tr("choose_other_dir"), arial_font(9, true), kBlueButton, 16, 9);
    choose_dir_button->setObjectName("choose_dir_button");
    connect(choose_dir_button, &QPushButton::clicked, this, [this] { choose_install_dir(); });
    grid->addWidget(choose_dir_button, 0, 1, Qt::AlignRight);
}

void LauncherSettingsPage::build_uninstall_content(QWidget* parent) {
    auto* grid = new QGridLayout(parent);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(scaled(12));
    grid->setColumnStretch(0, 1);

    auto* warning = styled_label(parent, tr("uninstall_warning"), arial_font(9, false), "#ffb3b3", kCard);
    warning->setObjectName("uninstall_warning");
    warning->setWordWrap(true);
    warning->setMaximumWidth(scaled(850));  // wraps there, and leaves the rest of the column empty
    grid->addWidget(warning, 0, 0);

    uninstall_button = flat_button(parent, tr("uninstall_button"), arial_font(10, true), kDangerButton, 18, 9);
    uninstall_button->setObjectName("uninstall_button");
    // The page asks for no confirmation of its own: the click goes straight to the host.
    connect(uninstall_button, &QPushButton::clicked, this, [this] { app.uninstall_game(); });
    grid->addWidget(uninstall_button, 0, 1, Qt::AlignRight);
}

void LauncherSettingsPage::build_download_content(QWidget* parent) {
    auto* row = bare_row(parent);
    row->addWidget(styled_label(parent, tr("download_label"), arial_font(10, true), "#dbe7ff", kCard));
    row->addStretch(1);

    download_limit_selector = selector(parent, "download_limit_selector", {});
    // Read once, so that the list and the selection below work from the same value. One entry then
    // always matches: 0 is the no-limit entry, and a cap that is not offered gets an entry of its
    // own.
    const std::uint64_t saved = get_download_limit();
    for (const auto& choice : download_limit_choices(saved, _get_language(), tr("download_no_limit"))) {
        // The type is spelled out because std::uint64_t is a different integer type on some
        // platforms; the handler below reads the data back with toULongLong.
        download_limit_selector->addItem(QString::fromStdString(choice.label),
                                         QVariant::fromValue<qulonglong>(choice.bytes_per_second));
        // The entry just added is the last one. With 5 MiB/s saved, the list holds no limit, 1, 2
        // and 5 at that moment, so the count is 4 and index 3 is selected.
        if (choice.bytes_per_second == saved)
            download_limit_selector->setCurrentIndex(download_limit_selector->count() - 1);
    }
    row->addWidget(download_limit_selector);
    // Saved at once: a run in progress reads the cap again within a second.
    connect(download_limit_selector, &QComboBox::activated, this,
            [this](int index) { set_download_limit(download_limit_selector->itemData(index).toULongLong()); });
}

void LauncherSettingsPage::on_language_change(const QString& value) {
    app.set_language(value == "English" ? "en" : "fr");
}

void LauncherSettingsPage::refresh_install_path() {
    // The label is null until build_install_content has run; a call before that does nothing.
    if (install_path_label) install_path_label->setText(QString::fromStdString(app.get_current_install_dir()));
}

void LauncherSettingsPage::choose_install_dir() {
    const auto picked = app.folder_chooser()(app.dialog_owner(), tr("choose_install_dir_dialog"));
    // An empty answer counts as a cancelled dialog: joined below, it would leave APP_NAME alone
    // with no folder before it.
    if (!picked || picked->empty()) return;
    // Joined by the platform's rules: a folder that already ends with a separator gets none more.
    const std::string final_path = path_to_utf8(path_from_utf8(*picked) / APP_NAME);
    // The player confirms the joined path, which is the one handed to the host, and not the folder
    // as picked.
    if (!ask_confirm_install_dir(final_path)) return;
    app.set_install_dir(final_path);
    // Asks the host again instead of showing final_path, so the label stays true if the host kept
    // the earlier folder. This touches the page after the host's call, so set_install_dir must not
    // delete the page before it returns.
    refresh_install_path();
}

bool LauncherSettingsPage::ask_confirm_install_dir(const std::string& final_path) {
    // The namespace is needed: inside the class the bare name finds this member, which takes one
    // argument, and hides the dialog function.
    return kestrune::ask_confirm_install_dir(app.dialog_owner(), _get_language(), final_path);
}

}  // namespace kestrune
