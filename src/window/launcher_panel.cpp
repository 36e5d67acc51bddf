/*
 * Creates the card's child widgets once and places them by hand, from top to bottom, with no Qt
 * layout object. The constructor ends in relayout(), which runs again when the status text or the
 * visibility of the update widgets changes; the remaining setters change a text, value or look
 * inside the place already given. update_widgets_shown_ is the state that decides between the two
 * arrangements. The mascot is placed once from the card's size and takes no part in relayout().
 */
#include "window/launcher_panel.h"

#include <QDir>
#include <QFrame>
#include <QImageReader>
#include <QLabel>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <random>

#include "foundation/locations.h"
#include "foundation/text.h"
#include "imaging/scaling.h"
#include "platform/paths.h"
#include "update/launcher_state.h"
#include "widgets/button_look.h"
#include "widgets/dialogs.h"
#include "widgets/ui_scale.h"
#include "widgets/widget_look.h"
#include "window/launcher_application.h"

namespace kestrune {

namespace {
constexpr int kSide = 24;        // left and right margin inside the card
constexpr int kWrapWidth = 360;  // status text wraps here
// Side of the square the mascot has to fit, before the UI scale and the screen's pixel ratio are
// applied.
constexpr int kMascotBox = 360;

QString main_button_style() { return QString("padding: %1 0px;").arg(scaled_px(18)); }
}  // namespace

// The widgets become children of `card`, which deletes them; the pointers held here own nothing.
// `state` is read for the first texts and not kept, and `card` needs its width already, since
// relayout() computes from it.
LauncherPanel::LauncherPanel(QFrame* card, const LauncherState& state, std::function<void()> on_main_button_click)
    : card_(card) {
    status_label = new QLabel(QString::fromStdString(state.tr("checking_files")), card);
    status_label->setObjectName("status_label");
    status_label->setFont(arial_font(15, true));
    status_label->setStyleSheet("color: #00d4ff; background-color: #131a30; border: 0px;");
    status_label->setWordWrap(true);
    status_label->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    progress = new QProgressBar(card);
    progress->setObjectName("progress");
    // QProgressBar ignores values outside this range: after 40, a call with 101 leaves the bar at
    // 40.
    progress->setRange(0, 100);
    progress->setValue(0);
    progress->setTextVisible(false);

    version_label = new QLabel(QString::fromStdString(state.tr("version", {{"version", "--"}})), card);
    version_label->setObjectName("version_label");
    version_label->setFont(arial_font(10, false));
    version_label->setStyleSheet("color: #7f8db3; background-color: #131a30; border: 0px;");

    progress_line = new QLabel(card);
    progress_line->setObjectName("progress_line");
    // Copied from the version label, so this must come after that label's font and style are set.
    // relayout() gives both labels one height, measured on the version label alone.
    progress_line->setFont(version_label->font());
    progress_line->setStyleSheet(version_label->styleSheet());
    progress_line->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    start_button = new QPushButton(QString::fromStdString(state.tr("checking")), card);
    start_button->setObjectName("start_button");
    start_button->setFont(arial_font(16, true));
    start_button->setCursor(Qt::PointingHandCursor);
    apply_button_look(start_button, ButtonLook{"#2a3e72", "white", "#304573", "white"}, main_button_style());
    // No click can start the action until set_button() enables the button.
    start_button->setEnabled(false);
    // With `card` as context the connection ends when the card is destroyed. The lambda owns the
    // action and holds no pointer to the panel.
    QObject::connect(start_button, &QPushButton::clicked, card,
                     [action = std::move(on_main_button_click)] { run_guarded(action); });

    relayout();
}

// Walks down the card with `y` as the top of the next row. At scale 1 with a status 20 px high,
// the next row starts at 32 + 20 + 18 = 70. With the update widgets hidden the button goes there;
// with a bar of 20 px and a version row of 16 px it goes to 70 + 20 + 18 + 16 + 26 = 150.
void LauncherPanel::relayout() {
    const int side = scaled(kSide);
    const int full_width = card_->width() - 2 * side;
    int y = scaled(32);
    // The height depends on where the text wraps, so it is asked for the very width set below; a
    // longer status pushes all later rows down.
    const int status_height = status_label->heightForWidth(scaled(kWrapWidth));
    status_label->setGeometry(side, y, scaled(kWrapWidth), status_height);
    y += status_height + scaled(18);
    progress->setVisible(update_widgets_shown_);
    version_label->setVisible(update_widgets_shown_);
    progress_line->setVisible(update_widgets_shown_);
    // Hidden widgets keep their old geometry and take no room.
    if (update_widgets_shown_) {
        const int bar_height = progress->sizeHint().height();
        progress->setGeometry(side, y, full_width, bar_height);
        y += bar_height + scaled(18);
        // Measured at each relayout from the text the label holds at that moment.
        const QSize version_size = version_label->sizeHint();
        version_label->setGeometry(side, y, version_size.width(), version_size.height());
        // The rest of the row, so that the longest line ends at the bar's end.
        const int line_left = side + version_size.width() + scaled(8);
        // With side 24, a bar of 372 and a version 80 wide at scale 1, the line starts at 112 and
        // is 24 + 372 - 112 = 284 wide, ending at 396 like the bar.
        progress_line->setGeometry(line_left, y, side + full_width - line_left, version_size.height());
        y += version_size.height() + scaled(26);
    }
    start_button->setGeometry(side, y, full_width, start_button->sizeHint().height());
}

// A new text may wrap into more or fewer lines, hence the relayout.
void LauncherPanel::set_status(const std::string& text) {
    status_label->setText(QString::fromStdString(text));
    relayout();
}

void LauncherPanel::set_button(const std::string& text, const std::string& color, bool enabled) {
    start_button->setText(QString::fromStdString(text));
    const QString colour = QString::fromStdString(color);
    // One colour serves both pairs, where the constructor passes two shades.
    apply_button_look(start_button, ButtonLook{colour, "white", colour, "white"});
    start_button->setEnabled(enabled);
}

void LauncherPanel::show_error(const std::string& title, const std::string& message) {
    show_error_box(card_->window(), title, message);
}

void LauncherPanel::end_launcher() { card_->window()->close(); }

void LauncherPanel::disable_button() { start_button->setEnabled(false); }

void LauncherPanel::set_progress(int value) { progress->setValue(value); }

// Needs no relayout: the label already spans the rest of its row, whatever the text's length.
void LauncherPanel::set_progress_line(int value, const std::string& text) {
    progress->setValue(value);
    progress_line->setText(QString::fromStdString(text));
}

void LauncherPanel::show_update_widgets() {
    // The flag starts true, so this has an effect only after hide_update_widgets(); a repeated
    // call costs no relayout.
    if (update_widgets_shown_) return;
    update_widgets_shown_ = true;
    relayout();
}

void LauncherPanel::hide_update_widgets() {
    if (!update_widgets_shown_) return;
    update_widgets_shown_ = false;
    relayout();
}

void LauncherPanel::load_random_mascot() {
    // Any failure leaves the panel without a mascot, silently.
    const QDir folder(QString::fromStdString(path_to_utf8(resource_path("launcher_mascotte"))));
    QStringList pictures;
    // The ending is compared without case, so "a.PNG" counts too. A missing folder lists nothing
    // and ends at the next check.
    for (const QString& name : folder.entryList(QDir::Files, QDir::Name))
        if (ends_with_ignoring_case(name.toStdString(), ".png")) pictures << name;
    // Must come before the draw: an empty list would give the distribution the range 0 to -1,
    // which is undefined.
    if (pictures.isEmpty()) return;
    // Seeded once per process and shared by all panels, so a rebuilt panel draws the next number
    // of the same sequence and may get the same picture again.
    static std::mt19937 random{std::random_device{}()};
    const QString chosen = pictures[std::uniform_int_distribution<int>(0, pictures.size() - 1)(random)];
    QImageReader reader(folder.filePath(chosen));
    QImage picture = reader.read();
    if (picture.isNull()) return;
    // Drawn for the screen's own pixels, shown at its size in the layout.
    const double ratio = card_->devicePixelRatioF();
    try {
        // With a UI scale of 1.5 and a pixel ratio of 2, the box of 360 becomes 1080 device
        // pixels.
        mascotte_tk = scaled_to_fit(picture.convertToFormat(QImage::Format_ARGB32), QSize(kMascotBox, kMascotBox),
                                    ui_scale() * ratio);
    } catch (...) {
        return;
    }
    // Created after the last early return, so mascot_label stays null on failure. Nothing here
    // calls show(), and Qt keeps a child added to a visible parent hidden, hence the call before
    // the window is shown.
    mascot_label = new QLabel(card_);
    mascot_label->setObjectName("mascot_label");
    mascot_label->setStyleSheet("background-color: #131a30; border: 0px;");
    QPixmap shown = QPixmap::fromImage(mascotte_tk);
    // Must be set before the size is taken: 1080 device pixels at ratio 2 then count as 540 in the
    // layout, not 1080.
    shown.setDevicePixelRatio(ratio);
    mascot_label->setPixmap(shown);
    const QSize size = shown.deviceIndependentSize().toSize();
    // Inside the card's 1 px border, on its bottom edge.
    mascot_label->setGeometry((card_->width() - size.width()) / 2, card_->height() - 1 - size.height(), size.width(),
                              size.height());
}

}  // namespace kestrune
