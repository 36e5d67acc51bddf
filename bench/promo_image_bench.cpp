// Our news picture pipeline (decode, trim the white border, fit, centre on the panel colour) on
// one JPEG file to the news panel's size; bench/promo-image.sh compares it with Pillow doing the
// same steps on the same file.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include <QCoreApplication>

#include "news/core/promo_picture.h"

namespace {
std::string picture_bytes;

void promo_image(benchmark::State& state) {
    for (auto _ : state) {
        QImage picture = kestrune::compose_promo_picture(kestrune::decode_picture(picture_bytes), {720, 420});
        benchmark::DoNotOptimize(picture.constBits());
    }
}
}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);  // image format plugins
    benchmark::Initialize(&argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s [benchmark options] PICTURE\n", argv[0]);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    picture_bytes.assign(std::istreambuf_iterator<char>(in), {});
    benchmark::RegisterBenchmark("promo_image", promo_image)->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}
