/*
 * Each frame blends the two kept pictures and then arms a single-shot timer for the next, so a
 * slow frame delays the fade instead of letting ticks pile up.
 */
#include "news/panel/promo_fade.h"

#include "foundation/diagnostics.h"
#include "imaging/compose.h"
#include "imaging/lanczos.h"

namespace kestrune {

PromoFade::PromoFade(QObject* parent, Show show, std::chrono::milliseconds interval, int steps)
    : QObject(parent), show_(std::move(show)), steps_(steps) {
    timer_.setSingleShot(true);
    timer_.setInterval(interval);
    connect(&timer_, &QTimer::timeout, this, [this] { show_frame(); });
}

void PromoFade::start(const QImage& from, const QImage& to) {
    stop();
    if (to.isNull()) return;
    if (from.isNull()) {
        show_(to);
        return;
    }
    try {
        to_scaled_ = to.size() == from.size() ? to : lanczos_resize(to, from.size());
    } catch (const std::exception&) {
        // No frame has been drawn and the timer is stopped, so the new picture appears without a
        // fade.
        show_(to);
        return;
    }
    from_ = from;
    to_ = to;
    step_ = 0;
    show_frame();
}

void PromoFade::stop() { timer_.stop(); }

void PromoFade::show_frame() {
    try {
        show_(blend_pictures(from_, to_scaled_, step_, steps_));
    } catch (const std::exception& error) {
        diagnostics::promo_fade_failed(error.what());
        show_(to_);
        return;
    }
    // With 12 steps, frames 0 to 12 are shown; after frame 12 the timer stays unarmed and
    // running() is false.
    if (step_ < steps_) {
        ++step_;
        timer_.start();
    }
}

}  // namespace kestrune
