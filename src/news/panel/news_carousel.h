// The news carousel of the home page: fetches the news cards on a worker thread, shows one card
// at a time with its picture, rotates through the cards and fetches the list again. It lives as
// long as the main window and survives its rebuilds; build_news_column makes new widgets at
// every build. Everything here runs on the UI thread, except the fetch and the pictures'
// download, decoding and composing (background jobs whose results come back here).
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QFrame>
#include <QImage>
#include <QObject>
#include <QPixmap>
#include <QTimer>
#include <nlohmann/json.hpp>

#include "news/core/promo_images.h"
#include "news/panel/news_column.h"
#include "news/panel/promo_fade.h"
#include "widgets/background_job.h"

namespace kestrune {

class LauncherState;

// Intervals and time-outs of the carousel; tests shorten them.
struct NewsTimings {
    std::chrono::milliseconds rotation{15000};        // next card
    std::chrono::milliseconds refresh{60000};         // fetch again after a list is applied
    std::chrono::milliseconds news_timeout{8000};     // news request: connecting and each wait for data
    std::chrono::milliseconds picture_timeout{12000}; // each picture candidate, likewise
    std::chrono::milliseconds fade_step{28};
    int fade_steps = 12;
    std::chrono::milliseconds resize_debounce{120};   // rebuild the picture after the area's size settles
};

class NewsCarousel : public QObject {
public:
    // A child of `window`: results of its background jobs still under way are dropped with it.
    NewsCarousel(QWidget* window, std::shared_ptr<LauncherState> state, NewsTimings timings = {});

    // Builds the panel's widgets inside the frame; called at every build of the window.
    void build_news_column(QFrame* right_card);
    // Fetches the list on a worker; the result reaches set_news_cards on the UI thread, unless a
    // newer fetch started or the cards were forgotten meanwhile.
    void start_news_thread();
    // On a language change: both timers cancelled, no cards, index 0, and neither a fetch nor a
    // picture still under way is applied.
    void forget_cards();
    // On a rebuild: no current picture and no displayed image, so the next one shows without fade.
    void drop_images();

    // Applies a list (a JSON array): first card without fade, then, once its picture is shown,
    // the rotation (more than one card) and the refresh.
    void set_news_cards(nlohmann::ordered_json cards);
    void next_news_card();
    // "●" for the card shown, "○" for the others, two spaces apart; empty for fewer than two cards.
    std::string get_news_dots() const;
    // Shows the current card's texts at once and its picture when it is ready; then runs `then`,
    // unless another card is shown first.
    void show_news_card(bool fade = true, std::function<void()> then = {});
    // The current card's url or lien, else the site; only http and https addresses are opened.
    void open_current_news();

    // Shows the picture for an address (text or null) at the image area's size: at once from the
    // cache, else once a worker has loaded it (a load never fails). A picture that arrives after
    // another was asked for, or for an area size that changed meanwhile, is cached, not shown.
    void load_promo_image(const nlohmann::ordered_json& address, bool fade);
    // Shows a picture at once, ending a running fade.
    void update_promo_image(const QImage& picture);
    // Starts a cross-fade and returns after its first frame.
    void fade_between_images(const std::optional<QImage>& old_picture, const QImage& new_picture);
    // The current card's picture again at the area's current size, shown at once.
    void refresh_current_news_image();
    // Bound to the image area's size changes: one refresh after the changes settle.
    void on_promo_image_resize();

    // Opens web pages; tests put a recorder here.
    std::function<void(const std::string&)> open_link;

    const nlohmann::ordered_json& news_cards() const { return news_cards_; }
    std::size_t news_index() const { return news_index_; }
    const std::optional<QImage>& current_promo_image() const { return current_promo_image_; }
    const QPixmap& promo_photo() const { return promo_photo_; }
    const NewsWidgets& widgets() const { return widgets_; }
    const PromoImages& images() const { return *images_; }
    // A picture asked for is still loading.
    bool picture_loading() const { return picture_load_.pending(); }
    bool rotation_scheduled() const { return news_rotation_job_.isActive(); }
    bool refresh_scheduled() const { return news_refresh_job_.isActive(); }
    bool fade_running() const { return fade_.running(); }

private:
    void show_picture(const QImage& picture);
    // The target size of the image area; none when the panel has no picture area.
    std::optional<QSize> promo_target() const;
    // Puts a loaded picture on screen (faded or at once) and runs what waits for the showing.
    void show_loaded(const QImage& picture, bool fade);

    std::shared_ptr<LauncherState> state_;
    NewsTimings timings_;
    NewsWidgets widgets_;
    nlohmann::ordered_json news_cards_ = nlohmann::ordered_json::array();
    std::size_t news_index_ = 0;
    QTimer news_rotation_job_;
    QTimer news_refresh_job_;
    QTimer promo_resize_after_id_;
    std::shared_ptr<PromoImages> images_;  // shared with the picture loads under way
    std::optional<QImage> current_promo_image_;
    QPixmap promo_photo_;
    PromoFade fade_;
    std::function<void()> after_showing_;  // of the card shown last, until its picture is on screen
    BackgroundJob<nlohmann::ordered_json> news_fetch_{this};
    BackgroundJob<QImage> picture_load_{this};
};

}  // namespace kestrune
