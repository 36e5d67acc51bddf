/*
 * Composes the background picture, the logo and the translated header and footer into one pixmap,
 * shown in a label beneath the window's other children. A load takes the artwork from an earlier
 * read-ahead or reads it itself, keeps the uncropped original and installs the event filter. Moves
 * and resizes then restart a single-shot timer, whose timeout crops that original anew. Drawing
 * works in device pixels, while the label's geometry and footer_rect use Qt's logical ones. The
 * header and the footer fail separately, so a missing logo still leaves the footer drawn.
 */
#include "window/launcher_background.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QWidget>
#include <cmath>
#include <stdexcept>
#include <utility>

#include "foundation/diagnostics.h"
#include "imaging/compose.h"
#include "imaging/scaling.h"
#include "update/launcher_state.h"
#include "widgets/ui_scale.h"
#include "window/background_picture.h"
#include "window/background_text.h"

namespace kestrune {

namespace {

constexpr QPoint kLogoAt{24, 18};
constexpr int kHeaderTextY = 18 + 36;
const QColor kHeaderColour("#9ed7ff");
const QColor kFooterColour("#7f8db3");
const QColor kShadowColour("#001a35");

}  // namespace

QPoint footer_origin(QSize picture, QSize text, double factor) {
    // The floor matters for text wider than the picture: 100 and 105 px give -2.5, hence -3, where
    // the plain cast would give -2.
    const int x = static_cast<int>(std::floor((picture.width() - text.width()) / 2.0));
    return {x, picture.height() - text.height() - scaled(10, factor)};
}

int header_text_x(int logo_width, double factor) {
    // logo_width is already in picture pixels, so only the margins are scaled: at factor 1 a 100
    // px logo puts the text at 24 + 100 + 28 = 152.
    return scaled(kLogoAt.x(), factor) + logo_width + scaled(28, factor);
}

LauncherBackground::LauncherBackground(QWidget* window, std::shared_ptr<LauncherState> state, int redraw_delay_ms,
                                       std::filesystem::path resource_folder, FontLocator fonts)
    : QObject(window),
      window_(window),
      state_(std::move(state)),
      resource_folder_(std::move(resource_folder)),
      fonts_(std::move(fonts)),
      redraw_timer_(new QTimer(this)) {
    redraw_timer_->setSingleShot(true);
    redraw_timer_->setInterval(redraw_delay_ms);
    connect(redraw_timer_, &QTimer::timeout, this, [this] { refresh_launcher_background(); });
}

std::optional<std::filesystem::path> LauncherBackground::find_launcher_background() const {
    return find_background_picture(resource_folder_);
}

void LauncherBackground::read_ahead() {
    read_ahead_ = read_background_artwork_async(resource_folder_, picture_size(), picture_scale());
}

void LauncherBackground::forget_picture() {
    // The null original and the null label are what make later resizes and redraws return early.
    bg_original_ = QImage();
    bg_label_ = nullptr;
    redraw_timer_->stop();
    window_->removeEventFilter(this);
}

QLabel* LauncherBackground::load_launcher_background() {
    // A label left from an earlier load (the window normally deleted it already) gives way.
    delete bg_label_.data();
    // The exchange empties read_ahead_, so artwork read for one load is not used again by the next
    // rebuild.
    BackgroundArtwork artwork = read_ahead_
                                    ? std::exchange(read_ahead_, std::nullopt)->result()
                                    : read_background_artwork(resource_folder_, picture_size(), picture_scale());
    if (!artwork.file) {
        diagnostics::background_missing();
        forget_picture();
        return nullptr;
    }
    try {
        // A file that exists but could not be read arrives as a null picture with its reason, and
        // takes the same way out as any other failure in this block.
        if (artwork.original.picture.isNull()) throw std::runtime_error(artwork.original.error);
        bg_original_ = artwork.original.picture;
        auto* label = new QLabel(window_);
        label->setFrameShape(QFrame::NoFrame);
        label->setContentsMargins(0, 0, 0, 0);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->setGeometry(window_->rect());
        // A new child is stacked above its siblings, so it is lowered before it can cover them.
        label->lower();
        label->show();
        bg_label_ = label;
        // Installing again replaces the earlier filter: one reaction per window.
        window_->installEventFilter(this);
    } catch (const std::exception& error) {
        diagnostics::background_failed(diagnostics::BackgroundStep::load, error.what());
        forget_picture();
        return nullptr;
    }
    // The window may have changed size or pixel ratio since the read-ahead. A canvas of another
    // size is dropped, and draw_background then crops the original again.
    if (artwork.canvas.size() != picture_size()) artwork.canvas = QImage();
    draw_background(std::move(artwork.canvas), artwork.logo);
    return bg_label_;
}

bool LauncherBackground::eventFilter(QObject* watched, QEvent* event) {
    // Only the window's own moves and size changes count, not those of the widgets inside it.
    if (watched == window_ && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        on_launcher_background_resize();
    // The filter only observes: the window still handles the event itself.
    return false;
}

void LauncherBackground::on_launcher_background_resize() {
    if (bg_original_.isNull() || !bg_label_) return;
    // The label follows the window at once with its old pixmap; only the new crop waits for the
    // timer.
    bg_label_->setGeometry(window_->rect());
    redraw_timer_->start();  // restarts: a burst of changes gives one drawing
}

QSize LauncherBackground::window_size() const {
    // A window not laid out yet reports 0: draw at the launcher's own size then.
    return {std::max(1, window_->width() == 0 ? scaled(1280) : window_->width()),
            std::max(1, window_->height() == 0 ? scaled(980) : window_->height())};
}

QSize LauncherBackground::picture_size() const {
    const double ratio = window_->devicePixelRatioF();
    const QSize size = window_size();
    if (ratio == 1.0) return size;
    // At ratio 1.5 a window of 1280 x 980 needs a picture of 1920 x 1470.
    return {int(std::lround(size.width() * ratio)), int(std::lround(size.height() * ratio))};
}

// The two scales multiply: a UI scale of 1.25 on a screen of ratio 2 gives 2.5, so the footer's 10
// px margin takes 25 device pixels.
double LauncherBackground::picture_scale() const { return ui_scale() * window_->devicePixelRatioF(); }

void LauncherBackground::refresh_launcher_background() {
    if (bg_original_.isNull() || !bg_label_) return;
    // The logo is read again because a move can bring the window to a screen with another pixel
    // ratio.
    draw_background(QImage(), read_logo(resource_folder_, picture_scale()));
}

void LauncherBackground::draw_background(QImage canvas, const PictureRead& logo) {
    try {
        QImage picture = canvas.isNull() ? cover_crop(bg_original_, picture_size()) : std::move(canvas);
        draw_header_on_background(picture, logo);
        QPixmap shown = QPixmap::fromImage(std::move(picture));
        if (shown.isNull()) throw std::runtime_error("the drawn background cannot be shown");
        // Without the ratio the label would show the device pixels as logical ones: 1920 px at
        // ratio 1.5 must fill 1280.
        shown.setDevicePixelRatio(window_->devicePixelRatioF());
        // Replaced only once the new drawing has succeeded, so a failed redraw leaves the previous
        // picture on the label.
        bg_tk_ = std::move(shown);
        bg_label_->setPixmap(bg_tk_);
        bg_label_->lower();
    } catch (const std::exception& error) {
        diagnostics::background_failed(diagnostics::BackgroundStep::resize, error.what());
    }
}

void LauncherBackground::draw_header_on_background(QImage& picture, const PictureRead& logo) const {
    try {
        if (picture.isNull()) throw std::runtime_error("the picture is empty");
        if (picture.format() != QImage::Format_RGB32) picture = drop_alpha(picture);
        // The probe only tests whether the image accepts a painter. It must end with this block,
        // since an image takes one active painter at a time.
        const QPainter probe(&picture);
        if (!probe.isActive()) throw std::runtime_error("the picture cannot be drawn on");
    } catch (const std::exception& error) {
        diagnostics::background_failed(diagnostics::BackgroundStep::draw_elements, error.what());
        return;
    }
    try {
        draw_header(picture, logo);
    } catch (const std::exception& error) {
        diagnostics::background_failed(diagnostics::BackgroundStep::draw_header, error.what());
    }
    try {
        draw_footer(picture);
    } catch (const std::exception& error) {
        diagnostics::background_failed(diagnostics::BackgroundStep::draw_footer, error.what());
    }
}

void LauncherBackground::draw_header(QImage& picture, const PictureRead& logo) const {
    // The header text is left out along with the logo, because its position depends on the logo's
    // width.
    if (logo.picture.isNull()) throw std::runtime_error(logo.error);
    const double factor = picture_scale();
    paste_by_alpha(picture, logo.picture, QPoint(scaled(kLogoAt.x(), factor), scaled(kLogoAt.y(), factor)));
    const QFont font = picture_font(fonts_, "arialbd.ttf", scaled(12, factor));
    const QString text = QString::fromStdString(state_->tr("official_launcher"));
    draw_shadowed_text(picture, font, text,
                       QPoint(header_text_x(logo.picture.width(), factor), scaled(kHeaderTextY, factor)), kHeaderColour,
                       kShadowColour);
}

QFont LauncherBackground::footer_font() const { return picture_font(fonts_, "arial.ttf", scaled(9, picture_scale())); }

QString LauncherBackground::footer_text() const { return QString::fromStdString(state_->tr("footer")); }

QRect LauncherBackground::footer_rect() const {
    const QRect box = text_box(footer_font(), footer_text());
    // Translating keeps the box's own offset from the text origin, so the result follows the ink
    // and not the origin.
    const QRect on_picture = box.translated(footer_origin(picture_size(), box.size(), picture_scale()));
    const double ratio = window_->devicePixelRatioF();
    // Goes back to logical pixels and rounds outward to cover the whole box: at ratio 2 a left
    // edge of 101 becomes 50.5, then 50.
    return QRectF(on_picture.x() / ratio, on_picture.y() / ratio, on_picture.width() / ratio,
                  on_picture.height() / ratio)
        .toAlignedRect();
}

// footer_rect repeats this placement from the window's current size, so a change to the font, text
// or origin has to reach both.
void LauncherBackground::draw_footer(QImage& picture) const {
    const QRect box = text_box(footer_font(), footer_text());
    draw_shadowed_text(picture, footer_font(), footer_text(),
                       footer_origin(picture.size(), box.size(), picture_scale()), kFooterColour, kShadowColour);
}

}  // namespace kestrune
