// One cross-fade frame of the news panel at its size (720 x 420): the blend of two pictures and
// putting it on screen in the image label. bench/fade-frame.sh runs it on the offscreen platform.
#include <benchmark/benchmark.h>

#include <memory>

#include <QApplication>
#include <QFrame>

#include "imaging/compose.h"
#include "news/panel/news_carousel.h"
#include "update/launcher_state.h"

namespace {
kestrune::NewsCarousel* carousel = nullptr;

QImage noise(QSize size, std::uint32_t seed) {
    QImage picture(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            row[x] = 0xff000000u | (seed >> 8);
        }
    }
    return picture;
}

void fade_frame(benchmark::State& state) {
    const QImage from = noise({720, 420}, 1), to = noise({720, 420}, 2);
    int step = 0;
    for (auto _ : state) {
        step = step % 11 + 1;  // the frames between the end points
        carousel->update_promo_image(kestrune::blend_pictures(from, to, step, 12));
    }
}
}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    QWidget window;
    window.resize(1280, 980);
    auto* right_card = new QFrame(&window);
    right_card->setGeometry(458, 190, 798, 730);
    carousel = new kestrune::NewsCarousel(&window, std::make_shared<kestrune::LauncherState>("fr"));
    carousel->build_news_column(right_card);
    window.show();
    benchmark::RegisterBenchmark("fade_frame", fade_frame)->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}
