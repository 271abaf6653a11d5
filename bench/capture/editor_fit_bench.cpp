// The editor's fit of a picture into its canvas (on every release of the brush, rotation, undo
// and resize): a full-HD screenshot shrunk into the canvas of the 1200 x 1000 window, and a small
// snippet enlarged into it.
#include <benchmark/benchmark.h>

#include <QColor>
#include <QImage>

#include "capture/lanczos.h"

namespace {

QImage picture(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) img.setPixel(x, y, qRgb(x % 256, y % 256, (x ^ y) % 256));
    return img;
}

void BM_FitFullHdIntoCanvas(benchmark::State& state) {
    const QImage shot = picture(1920, 1080);
    for (auto _ : state)
        benchmark::DoNotOptimize(kelvora::capture::lanczos_resize(shot, {1190, 669}));
}
BENCHMARK(BM_FitFullHdIntoCanvas)->Unit(benchmark::kMillisecond);

void BM_FitSnippetIntoCanvas(benchmark::State& state) {
    const QImage snip = picture(400, 300);
    for (auto _ : state)
        benchmark::DoNotOptimize(kelvora::capture::lanczos_resize(snip, {1190, 892}));
}
BENCHMARK(BM_FitSnippetIntoCanvas)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
