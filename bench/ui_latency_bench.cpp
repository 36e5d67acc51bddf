// How long the UI thread's event loop goes without answering while the news panel loads a
// picture from a host that answers after 8 s. A prober thread posts a timestamped call to the UI
// thread every 2 ms; the figure is the longest wait of such a call, from posting to running.
// The baseline is the same probe on the same panel with nothing to load. bench/ui-latency.sh
// runs it on the offscreen platform.
#include <QApplication>
#include <QBuffer>
#include <QFrame>
#include <QLinearGradient>
#include <QPainter>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

#include "news/panel/news_carousel.h"
#include "support/https_server.h"
#include "update/launcher_state.h"
#include "widgets/ui_thread.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// A photo-sized JPEG, so that decoding and composing cost what a real picture costs.
std::string photo() {
    QImage picture(1920, 1080, QImage::Format_RGB32);
    QPainter painter(&picture);
    QLinearGradient gradient(0, 0, 1920, 1080);
    gradient.setColorAt(0, QColor("#203060"));
    gradient.setColorAt(1, QColor("#f0a040"));
    painter.fillRect(picture.rect(), gradient);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "JPEG", 88);
    return bytes.toStdString();
}

// Runs the event loop until `done` holds (checked every 10 ms) and gives the longest wait, in
// milliseconds, of the calls posted to it meanwhile.
double longest_wait(QObject* context, const std::function<bool()>& done) {
    double longest = 0;
    std::atomic<bool> stop = false;
    std::thread prober([&] {
        while (!stop) {
            kestrune::post_to_ui(context, [&longest, posted = Clock::now()] {
                longest = std::max(longest, std::chrono::duration<double, std::milli>(Clock::now() - posted).count());
            });
            std::this_thread::sleep_for(2ms);
        }
    });
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (done()) loop.quit();
    });
    check.start(10);
    loop.exec();
    stop = true;
    prober.join();
    QCoreApplication::processEvents();  // the calls still queued count too
    return longest;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    kestrune::test::HttpsServer server;
    const std::string body = photo();
    server.routes().Get("/slow.jpg", [body](const httplib::Request&, httplib::Response& response) {
        std::this_thread::sleep_for(8s);
        response.set_content(body, "image/jpeg");
    });
    server.start();
    server.use_as_site();

    QWidget window;
    window.resize(1280, 980);
    auto* right_card = new QFrame(&window);
    right_card->setGeometry(458, 190, 798, 730);
    auto* carousel = new kestrune::NewsCarousel(&window, std::make_shared<kestrune::LauncherState>("fr"));
    carousel->build_news_column(right_card);
    window.show();
    QCoreApplication::processEvents();

    const auto idle_until = Clock::now() + 2s;
    const double idle = longest_wait(&window, [&] { return Clock::now() >= idle_until; });

    const auto started = Clock::now();
    // Deferred into the loop, so that the probe also sees a card shown with its download.
    QTimer::singleShot(0, carousel, [&] {
        carousel->set_news_cards(nlohmann::ordered_json::array({{{"title", "News"}, {"image", "/slow.jpg"}}}));
    });
    const double loading = longest_wait(&window, [&] { return carousel->current_promo_image().has_value(); });
    const double took = std::chrono::duration<double>(Clock::now() - started).count();

    std::printf("idle event loop (baseline): %.1f ms\n", idle);
    std::printf("while the picture loads (%.1f s until shown): %.1f ms, %.1f x the baseline\n", took, loading,
                loading / std::max(idle, 0.1));
    std::printf("ui-latency: %.1f ms (goal <= 50)\n", loading);
}
