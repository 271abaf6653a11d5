// Gallery redraw with 40 full-HD screenshots: the first draw (thumbnails made) and the redraws
// that follow every addition, deletion and reset (thumbnails reused).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <memory>
#include <vector>

#include "capture/gallery.h"

namespace {

std::vector<kelvora::capture::GalleryItemPtr> screenshots(int count) {
    std::vector<kelvora::capture::GalleryItemPtr> items;
    for (int i = 0; i < count; ++i) {
        QImage img(1920, 1080, QImage::Format_RGB32);
        img.fill(QColor::fromHsv((i * 37) % 360, 120, 200));
        items.push_back(std::make_shared<kelvora::capture::GalleryItem>(img));
    }
    return items;
}

void BM_GalleryRedraw40(benchmark::State& state) {
    kelvora::capture::GalleryView view;
    view.resize(400, 600);
    view.show();
    const auto items = screenshots(40);
    view.rebuild(items);  // thumbnails made once
    QCoreApplication::processEvents();
    for (auto _ : state) {
        view.rebuild(items);
        QCoreApplication::processEvents();  // layout and paint of the new tiles
    }
    state.counters["tiles"] = view.tile_count();
}
BENCHMARK(BM_GalleryRedraw40)->Unit(benchmark::kMillisecond);

void BM_GalleryFirstDraw40(benchmark::State& state) {
    kelvora::capture::GalleryView view;
    view.resize(400, 600);
    view.show();
    for (auto _ : state) {
        state.PauseTiming();
        const auto items = screenshots(40);
        state.ResumeTiming();
        view.rebuild(items);
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_GalleryFirstDraw40)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
