// The cross-fade from one news picture to the next: frame 0 shown at once, the others on a UI
// timer. One fade runs at a time: starting another, or stop(), ends the running one.
#pragma once

#include <chrono>
#include <functional>

#include <QImage>
#include <QObject>
#include <QTimer>

namespace kestrune {

class PromoFade : public QObject {
public:
    using Show = std::function<void(const QImage&)>;

    // `show` puts a picture on screen at once; frames come `interval` apart, `steps` + 1 of them.
    PromoFade(QObject* parent, Show show, std::chrono::milliseconds interval, int steps);

    // Shows frame 0 (equal to `from`) before returning. `to` is scaled to `from`'s size for the
    // frames when the sizes differ. With a picture missing, or when the scaling fails, `to` is
    // shown at once instead. A frame that fails writes a diagnostic line and shows `to`.
    void start(const QImage& from, const QImage& to);
    void stop();
    bool running() const { return timer_.isActive(); }

private:
    void show_frame();

    Show show_;
    int steps_;
    QTimer timer_;
    QImage from_, to_scaled_, to_;
    int step_ = 0;
};

}  // namespace kestrune
