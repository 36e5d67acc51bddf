/*
 * Runs the news panel: it fetches cards in the background, shows one at a time with its picture,
 * and moves through them on timers. Showing a card sets its texts at once, then takes the picture
 * from the cache or a background load; only when that picture is on screen does the stored
 * follow-up run and start the next timer. New cards, rotation and resizing all pass through the
 * same picture loading, so a newer request replaces an older one. The cards, the index and the
 * follow-up are the shared state that must change together.
 */
#include "news/panel/news_carousel.h"

#include <QCoreApplication>
#include <cmath>
#include <iostream>
#include <stdexcept>
#include <thread>

#include "foundation/diagnostics.h"
#include "foundation/site.h"
#include "news/core/news_card.h"
#include "news/core/news_feed.h"
#include "news/core/promo_picture.h"
#include "platform/browser.h"
#include "update/launcher_state.h"
#include "widgets/ui_thread.h"

namespace kestrune {

namespace {
// Only prepares the timer; nothing runs until start() is called. Being single-shot, it must be
// started again for every further tick, which lets slow downloads push the next tick back.
void arm(QTimer& timer, std::chrono::milliseconds interval, QObject* context, std::function<void()> call) {
    timer.setSingleShot(true);
    timer.setInterval(interval);
    QObject::connect(&timer, &QTimer::timeout, context, std::move(call));
}

QString plain_button_text(const std::string& text) {
    // A single "&" would otherwise mark a keyboard shortcut and vanish from the label.
    return QString::fromStdString(text).replace("&", "&&");
}
}  // namespace

NewsCarousel::NewsCarousel(QWidget* window, std::shared_ptr<LauncherState> state, NewsTimings timings)
    : QObject(window),
      open_link(platform::open_in_browser),
      state_(std::move(state)),
      timings_(timings),
      images_(std::make_shared<PromoImages>(timings.picture_timeout)),
      fade_(
          this, [this](const QImage& frame) { show_picture(frame); }, timings.fade_step, timings.fade_steps) {
    arm(news_rotation_job_, timings_.rotation, this, [this] { next_news_card(); });
    arm(news_refresh_job_, timings_.refresh, this, [this] { start_news_thread(); });
    arm(promo_resize_after_id_, timings_.resize_debounce, this, [this] { refresh_current_news_image(); });
}

// Until this has run the widget pointers may be null, which is why the display methods test them.
void NewsCarousel::build_news_column(QFrame* right_card) {
    widgets_ = build_news_widgets(right_card, *state_);
    on_resize(widgets_.image_container, [this] { on_promo_image_resize(); });
    QObject::connect(widgets_.promo_button, &QPushButton::clicked, this, [this] { open_current_news(); });
}

// The loading part holds its own copies of the state pointer and the time-out and does not use the
// carousel itself; only the delivery part touches members. The language is read when the load
// runs.
void NewsCarousel::start_news_thread() {
    news_fetch_.start(
        [state = state_, timeout = timings_.news_timeout] { return load_news(state->current_language(), timeout); },
        [this](nlohmann::ordered_json cards) { set_news_cards(std::move(cards)); });
}

void NewsCarousel::forget_cards() {
    news_fetch_.cancel();
    picture_load_.cancel();
    // Without this, a later picture could run the dropped card's follow-up and start the timers
    // again.
    after_showing_ = nullptr;
    news_rotation_job_.stop();
    news_refresh_job_.stop();
    news_cards_ = nlohmann::ordered_json::array();
    news_index_ = 0;
}

// With no current picture the next one appears directly, since there is nothing to fade from.
void NewsCarousel::drop_images() {
    current_promo_image_.reset();
    promo_photo_ = QPixmap();
}

void NewsCarousel::set_news_cards(nlohmann::ordered_json cards) {
    news_cards_ = std::move(cards);
    news_index_ = 0;
    // A tick left over from the old list would otherwise move past the first new card while its
    // picture is still loading.
    news_rotation_job_.stop();
    // Both timers count from the moment the first card and its picture are on screen.
    show_news_card(false, [this] {
        if (news_cards_.size() > 1) news_rotation_job_.start();
        news_refresh_job_.start();
    });
}

void NewsCarousel::next_news_card() {
    if (news_cards_.empty()) return;
    // Wraps at the end: with three cards the index runs 0, 1, 2, 0.
    news_index_ = (news_index_ + 1) % news_cards_.size();
    // The next tick counts from the end of this showing, so a download does not shorten the card's time.
    show_news_card(true, [this] {
        if (news_cards_.size() > 1) news_rotation_job_.start();
    });
}

// One dot per card with the current one filled: three cards at index 1 give "○  ●  ○". A single
// card gets no dots.
std::string NewsCarousel::get_news_dots() const {
    if (news_cards_.size() < 2) return {};
    std::string dots;
    for (std::size_t i = 0; i < news_cards_.size(); ++i) {
        if (i > 0) dots += "  ";
        dots += i == news_index_ ? "\u25CF" : "\u25CB";
    }
    return dots;
}

void NewsCarousel::show_news_card(bool fade, std::function<void()> then) {
    // Also covers an empty list, whose size is 0. The follow-up is then dropped without running.
    if (news_index_ >= news_cards_.size()) return;
    const nlohmann::ordered_json& card = news_cards_[news_index_];
    const std::string language = state_->current_language();
    const NewsCardView view = present_news_card(card, language, site().base_url);
    const nlohmann::ordered_json image = pick_image_address(card, language);
    diagnostics::news_card_shown(card_as_text(card), address_as_text(image));
    if (widgets_.promo_title_label) widgets_.promo_title_label->setText(QString::fromStdString(view.title));
    if (widgets_.promo_text_label) widgets_.promo_text_label->setText(QString::fromStdString(view.text));
    if (widgets_.promo_button) widgets_.promo_button->setText(plain_button_text(view.button_text));
    if (widgets_.news_dots_label) widgets_.news_dots_label->setText(QString::fromStdString(get_news_dots()));

    // Must be stored before loading, because a cached picture is shown within the call below and
    // runs the follow-up at once.
    after_showing_ = std::move(then);
    load_promo_image(image, fade);
}

void NewsCarousel::open_current_news() {
    if (news_index_ >= news_cards_.size()) {
        open_link(site().base_url);
        return;
    }
    open_link(present_news_card(news_cards_[news_index_], state_->current_language(), site().base_url).link);
}

std::optional<QSize> NewsCarousel::promo_target() const {
    if (!widgets_.promo_image_label) return std::nullopt;
    // Composed for the screen's own pixels, so a picture on a screen at 150 % is not enlarged.
    const double ratio = widgets_.promo_image_label->devicePixelRatioF();
    // The label's size is in logical units: 820 x 420 at a ratio of 1.5 asks for a picture of 1230
    // x 630 pixels.
    const QSize area = widgets_.promo_image_label->size();
    return promo_target_size(
        ratio == 1.0 ? area : QSize(int(std::lround(area.width() * ratio)), int(std::lround(area.height() * ratio))));
}

void NewsCarousel::load_promo_image(const nlohmann::ordered_json& address, bool fade) {
    // Pending layout first: the target size is the image area's size as it will be shown.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // Measured only after the layout requests are handled; a stale size would miss the cache and
    // load a picture that the delivery check below then rejects.
    const std::optional<QSize> target = promo_target();
    std::optional<QImage> ready;
    if (!target) {
        // No network needed: the load gives the last-resort picture and its diagnostic lines.
        ready =
            images_->load(address, []() -> QSize { throw std::runtime_error("The news panel has no picture area."); });
    } else {
        ready = images_->cached(address, *target);
    }
    if (ready) {
        picture_load_.cancel();  // a picture still loading for an earlier card is not shown over this one
        show_loaded(*ready, fade);
        return;
    }
    // The address is copied into the loading part because the caller's value ends before the load
    // does, and the shared image cache is held for the same reason. When delivery finds a
    // different size, the follow-up stays stored and runs with the next picture shown.
    picture_load_.start(
        [images = images_, address, size = *target] { return images->load(address, [size] { return size; }); },
        [this, size = *target, fade](QImage picture) {
            // The area changed size meanwhile: the picture stays cached, and the
            // refresh after the change brings the one of the new size.
            if (promo_target() == size) show_loaded(picture, fade);
        });
}

void NewsCarousel::show_loaded(const QImage& picture, bool fade) {
    if (!fade || !current_promo_image_) {
        update_promo_image(picture);
    } else {
        fade_between_images(current_promo_image_, picture);
    }
    // Recorded before the follow-up runs, and at the start of a fade, so the next fade begins from
    // this picture even if the current one was cut short.
    current_promo_image_ = picture;
    // The slot is emptied before the call, so each follow-up runs once. A later refresh of the
    // same card after a resize therefore does not restart the timers.
    if (auto then = std::exchange(after_showing_, nullptr)) then();
}

void NewsCarousel::update_promo_image(const QImage& picture) {
    // A fade still running would otherwise draw its next frame over this picture.
    fade_.stop();
    show_picture(picture);
}

// Serves both single pictures and the frames of a fade. Setting the pixel ratio makes a pixmap
// 1230 pixels wide fill 820 logical units at 1.5 instead of overflowing the label.
void NewsCarousel::show_picture(const QImage& picture) {
    promo_photo_ = QPixmap::fromImage(picture);
    if (widgets_.promo_image_label) {
        promo_photo_.setDevicePixelRatio(widgets_.promo_image_label->devicePixelRatioF());
        widgets_.promo_image_label->setPixmap(promo_photo_);
    }
}

void NewsCarousel::fade_between_images(const std::optional<QImage>& old_picture, const QImage& new_picture) {
    fade_.start(old_picture.value_or(QImage()), new_picture);
}

void NewsCarousel::refresh_current_news_image() {
    if (news_index_ >= news_cards_.size()) return;
    try {
        // Reloads without a fade and leaves any waiting follow-up in place, so resizing during a
        // card's first load does not lose the timer start.
        load_promo_image(pick_image_address(news_cards_[news_index_], state_->current_language()), false);
    } catch (const std::exception&) {
        // The picture shown stays.
    }
}

void NewsCarousel::on_promo_image_resize() {
    if (news_cards_.empty()) return;
    // Starting a running timer begins its interval anew, so dragging the window edge leads to one
    // reload after the last change, not one per step.
    promo_resize_after_id_.start();
}

}  // namespace kestrune
