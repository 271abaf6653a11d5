// Ten full-HD screenshots of a records program entering the gallery at once (the items made
// beforehand, as the capture makes them on its workers), shown in the gallery view, covered side
// by side on the coverer's workers:
// - max_gap_ms: the longest gap between ticks of a 2 ms timer on the user-interface thread, from
//   the first add to the last covering in the model (the adds, the tile redraws and the
//   coverings' arrival included); the goal is no stall over 50 ms;
// - add_ms: the ten adds themselves on the user-interface thread;
// - covered_ms: wall time until every covering is in the model;
// - fields: identifiers covered over the ten.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "capture/gallery.h"
#include "capture/gallery_covering.h"
#include "synthetic_documents.h"

namespace {

using kelvora::capture::GalleryCoverer;
using kelvora::capture::GalleryItem;
using kelvora::capture::GalleryModel;
using kelvora::capture::GalleryView;

void BM_TenScreenshotsEnterTheGallery(benchmark::State& state) {
    std::vector<GalleryItem> items;
    for (unsigned seed = 0; seed < 10; ++seed)
        items.emplace_back(kelvora::bench::full_hd_screenshot(seed + 1).image);
    GalleryModel model;
    GalleryView view;
    view.resize(400, 800);
    view.set_model(&model);
    view.show();
    GalleryCoverer coverer(model, {});
    // The workers' engines are built outside the timing, as in a program that has covered once.
    model.add(items[0]);
    while (coverer.running() > 0) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);

    double worst_gap = 0, adds = 0, covered = 0, fields = 0;
    for (auto _ : state) {
        model.clear();
        QCoreApplication::processEvents();
        QElapsedTimer clock;
        clock.start();
        qint64 last = 0;
        double gap = 0;
        QTimer tick;
        tick.setTimerType(Qt::PreciseTimer);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            const qint64 now = clock.elapsed();
            gap = std::max(gap, static_cast<double>(now - last));
            last = now;
        });
        tick.start(2);
        for (const GalleryItem& item : items) model.add(item);
        const double added = static_cast<double>(clock.elapsed());
        gap = std::max(gap, added);
        last = clock.elapsed();
        auto all_covered = [&] {
            for (int i = 0; i < model.count(); ++i)
                if (!model.covering(i)) return false;
            return true;
        };
        while (!all_covered() && clock.elapsed() < 300000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        covered += static_cast<double>(clock.elapsed());
        adds += added;
        worst_gap = std::max(worst_gap, gap);
        fields = 0;
        for (int i = 0; i < model.count(); ++i)
            fields += static_cast<double>(model.covering(i)->covered_fields());
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["max_gap_ms"] = worst_gap;
    state.counters["add_ms"] = adds / n;
    state.counters["covered_ms"] = covered / n;
    state.counters["fields"] = fields;
}
BENCHMARK(BM_TenScreenshotsEnterTheGallery)
    ->Iterations(3)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Tesseract's own threads would compete with the coverer's workers.
    if (!std::getenv("OMP_THREAD_LIMIT")) qputenv("OMP_THREAD_LIMIT", "1");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
