// The region overlay from the start call to the frozen picture drawn on every screen: the grab
// of the screens, the overlay windows mapped and their first paint. Needs an X server
// (run_overlay.sh); our own window is shown and hidden as in the program.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QScreen>
#include <QWidget>

#include "capture/region_overlay.h"

namespace {

using kelvora::capture::active_region_overlay;
using kelvora::capture::RegionOverlayOptions;
using kelvora::capture::start_region_overlay;

template <class Cond>
bool spin(Cond cond) {
    QElapsedTimer t;
    t.start();
    while (!cond()) {
        if (t.elapsed() > 10000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return true;
}

void BM_OverlayStartToFrozenPicture(benchmark::State& state) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        state.SkipWithError("needs an X server (run_overlay.sh)");
        return;
    }
    QWidget own;
    own.resize(800, 600);
    for (auto _ : state) {
        state.PauseTiming();
        own.show();
        spin([&] { return own.isVisible(); });
        QCoreApplication::processEvents();
        state.ResumeTiming();
        RegionOverlayOptions o;
        o.hide_windows = {&own};
        if (!start_region_overlay(std::move(o))) {
            state.SkipWithError("overlay did not start");
            return;
        }
        if (!spin([] { return active_region_overlay() && active_region_overlay()->painted(); })) {
            state.SkipWithError("overlay never painted");
            return;
        }
        state.PauseTiming();
        active_region_overlay()->cancel();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    const QSize s = QGuiApplication::primaryScreen()->size();
    state.counters["screen_w"] = s.width();
    state.counters["screen_h"] = s.height();
}
BENCHMARK(BM_OverlayStartToFrozenPicture)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
