// Gallery redraw with 40 full-HD screenshots: the first draw (items and thumbnails made) and the
// redraws that follow every addition, deletion and reset (thumbnails reused).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <vector>

#include "capture/gallery.h"

namespace {

using kelvora::capture::GalleryItem;
using kelvora::capture::GalleryModel;
using kelvora::capture::GalleryView;

std::vector<QImage> screenshots(int count) {
    std::vector<QImage> images;
    for (int i = 0; i < count; ++i) {
        QImage img(1920, 1080, QImage::Format_RGB32);
        img.fill(QColor::fromHsv((i * 37) % 360, 120, 200));
        images.push_back(img);
    }
    return images;
}

void BM_GalleryRedraw40(benchmark::State& state) {
    GalleryModel model;
    for (const QImage& img : screenshots(40)) model.add(GalleryItem(img));
    GalleryView view;
    view.resize(400, 600);
    view.show();
    view.set_model(&model);  // pixmaps made once
    QCoreApplication::processEvents();
    for (auto _ : state) {
        view.rebuild();
        QCoreApplication::processEvents();  // layout and paint of the new tiles
    }
    state.counters["tiles"] = view.tile_count();
}
BENCHMARK(BM_GalleryRedraw40)->Unit(benchmark::kMillisecond);

void BM_GalleryFirstDraw40(benchmark::State& state) {
    GalleryView view;
    view.resize(400, 600);
    view.show();
    for (auto _ : state) {
        state.PauseTiming();
        const auto images = screenshots(40);
        GalleryModel model;
        state.ResumeTiming();
        // Making the items makes their thumbnails; the model is shown once it holds all 40.
        for (const QImage& img : images) model.add(GalleryItem(img));
        view.set_model(&model);
        QCoreApplication::processEvents();
        view.set_model(nullptr);  // the tiles go, as a redraw would destroy them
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
