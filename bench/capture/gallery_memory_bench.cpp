// Memory of the gallery holding 40 full-HD screenshots, shown in its view (thumbnails made),
// against the screenshots' raw pixels: what the items, their thumbnails and the view's pixmaps
// add on top of the pictures themselves. Two figures: the bytes the allocator hands out
// (mallinfo2, glibc) and the growth of resident memory (/proc/self/statm); the latter only on a
// first run, since freed pictures stay with the process for the next.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <QApplication>
#include <QFile>
#include <QImage>
#include <memory>
#include <vector>

#include "capture/gallery.h"

namespace {

using kelvora::capture::GalleryItem;
using kelvora::capture::GalleryModel;
using kelvora::capture::GalleryView;

double resident_bytes() {
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    const QList<QByteArray> fields = f.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * static_cast<double>(::sysconf(_SC_PAGESIZE))
                             : 0;
}

double allocated_bytes() {
    const struct mallinfo2 m = mallinfo2();
    return static_cast<double>(m.uordblks) + static_cast<double>(m.hblkhd);
}

void BM_GalleryMemory40FullHd(benchmark::State& state) {
    constexpr int COUNT = 40;
    const double raw = COUNT * 1920.0 * 1080.0 * 4.0;
    GalleryView view;
    view.resize(400, 600);
    view.show();
    QCoreApplication::processEvents();
    double resident = 0, allocated = 0;
    bool first = true;
    for (auto _ : state) {
        const double before = resident_bytes();
        const double before_alloc = allocated_bytes();
        auto model = std::make_unique<GalleryModel>();
        for (int i = 0; i < COUNT; ++i) {
            // A screenshot as the clipboard gives it: a picture of its own, every pixel written.
            QImage shot(1920, 1080, QImage::Format_RGB32);
            shot.fill(QColor::fromHsv((i * 37) % 360, 120, 200));
            model->add(GalleryItem(std::move(shot)));
        }
        view.set_model(model.get());
        QCoreApplication::processEvents();
        // Redraws after additions and deletions reuse what the view keeps.
        view.rebuild();
        QCoreApplication::processEvents();
        allocated = (allocated_bytes() - before_alloc) / raw;
        if (first) resident = (resident_bytes() - before) / raw;
        first = false;
        view.set_model(nullptr);
        model.reset();
        QCoreApplication::processEvents();
    }
    state.counters["raw_MB"] = raw / 1e6;
    state.counters["allocated_over_raw"] = allocated;
    state.counters["resident_over_raw"] = resident;
}
BENCHMARK(BM_GalleryMemory40FullHd)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
