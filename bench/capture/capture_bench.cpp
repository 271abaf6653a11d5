// The longest time the user-interface thread is held during one smart ingest (and one look of
// the snip watch), with real timers and real workers: the event loop is turned by hand and the
// longest turn is the stall a user would feel. The reported time of each benchmark is that
// longest turn (manual time); "ingest_ms" is the whole ingest, waits included.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <algorithm>
#include <memory>
#include <string>

#include "ai/local_data_agent.h"
#include "capture/capture_sources.h"
#include "core/log.h"
#include "fixtures.h"
#include "gui/scheduler.h"
#include "platform/dummy_clipboard.h"
#include "platform/key_sender.h"

namespace {

using namespace kelvora;

// Real timers; the steady clock jumps ahead between runs so the 2 s debounce never waits.
class BenchScheduler : public gui::Scheduler {
  public:
    void single_shot(int ms, QObject* context, std::function<void()> fn) override {
        real_.single_shot(ms, context, std::move(fn));
    }
    QDateTime now() const override { return real_.now(); }
    std::int64_t steady_ms() const override { return real_.steady_ms() + offset; }
    // Milliseconds added to steady_ms() alone; now() and the timer delays stay real. It only
    // grows, so the steady clock never runs backwards within a rig.
    std::int64_t offset = 0;

  private:
    gui::QtScheduler real_;
};

// Presses no real keys. Sending a chord runs on_copy, through which a benchmark puts its content
// on the dummy clipboard, as if another program had answered the copy.
class CopyKeys : public platform::KeySender {
  public:
    std::function<void()> on_copy;
    // The chord itself is not examined: whichever one is sent triggers on_copy and counts as
    // delivered.
    bool send_chord(const platform::Hotkey&, QString*) override {
        if (on_copy) on_copy();
        return true;
    }
    bool release(const platform::Hotkey&, QString*) override { return true; }
    std::optional<std::uint64_t> active_window() const override { return std::nullopt; }
};

// Members are destroyed in reverse order, so sources goes before the agent, keys, clipboard and
// clock it was given. Keep it declared after them.
struct Rig {
    BenchScheduler clock;
    std::shared_ptr<platform::DummyClipboard> clipboard =
        std::make_shared<platform::DummyClipboard>();
    std::shared_ptr<CopyKeys> keys = std::make_shared<CopyKeys>();
    std::shared_ptr<LocalDataAgent> agent =
        std::make_shared<LocalDataAgent>(LocalDataAgent::FromDocument{}, Json::object());
    int added = 0;
    std::unique_ptr<capture::CaptureSources> sources;
    // Two sinks that drop what they get, in place before the constructor body creates sources, so
    // log output does not mix with the results.
    kelvora::log::ScopedSinks quiet{
        {[](const std::string&) {}, [](const std::string&, const std::string&) {}}};

    Rig() {
        capture::CaptureHooks hooks;
        // This hook and the item_taken handler below capture this, so a rig must stay at the
        // address where it was built; each benchmark keeps it as a local.
        hooks.agent = [this] { return agent; };
        sources = std::make_unique<capture::CaptureSources>(clipboard, keys, clock, hooks);
        QObject::connect(sources.get(), &capture::CaptureSources::item_taken,
                         [this](const capture::GalleryItem&) { ++added; });
    }

    // Turns the event loop until `done`; returns the longest turn in seconds.
    template <class Done>
    double longest_turn(Done done) {
        // The result is in seconds, as SetIterationTime expects: a longest turn of 12,000,000 ns
        // gives 0.012, shown as 12 ms. There is no timeout, so done must become true through some
        // event.
        double longest = 0;
        QElapsedTimer turn;
        while (!done()) {
            turn.start();
            // Returns at once when nothing is pending, so the loop spins while workers or timers
            // are awaited, and that waiting does not lengthen a turn.
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            longest = std::max(longest, turn.nsecsElapsed() / 1e9);
        }
        return longest;
    }

    void ingest(benchmark::State& state) {
        double whole = 0;
        for (auto _ : state) {
            // Ten seconds is well beyond the 2 s debounce, so the next trigger is not taken for a
            // repeat of the last.
            clock.offset += 10'000;
            // Every run offers the same content again, so the remembered hash has to go first.
            sources->clear_last_ingested_hash();
            bool finished = false;
            // Connected before the trigger, so a finish signalled from inside that call is still
            // seen. The lambda refers to this iteration's finished flag, which is why the
            // connection is cut before the iteration ends.
            auto c = QObject::connect(sources.get(), &capture::CaptureSources::ingest_finished,
                                      [&](const QString&) { finished = true; });
            QElapsedTimer all;
            all.start();
            sources->trigger_smart_ingest();
            state.SetIterationTime(longest_turn([&] { return finished; }));
            whole += all.nsecsElapsed() / 1e6;
            QObject::disconnect(c);
        }
        // Mean over the runs in milliseconds: two ingests of 300 and 500 ms give 400.
        state.counters["ingest_ms"] =
            benchmark::Counter(whole / static_cast<double>(state.iterations()));
        // added counts over all runs, so zero means that not one of them delivered an item and the
        // timings would describe an empty ingest.
        if (added == 0) state.SkipWithError("nothing was taken");
    }
};

QImage screenshot(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        // RGB32 stores one 32-bit QRgb per pixel, which is what makes the cast and the direct
        // writes valid. At x = 300, y = 5 the pixel is (44, 5, 41).
        auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < w; ++x) row[x] = qRgb(x & 0xff, y & 0xff, (x ^ y) & 0xff);
    }
    return img;
}

void BM_IngestShortText(benchmark::State& state) {
    Rig rig;
    rig.keys->on_copy = [&] {
        rig.clipboard->contents_text = QStringLiteral("Pacjent Jan Kowalski, RR 140/90 mmHg.");
    };
    rig.ingest(state);
}
BENCHMARK(BM_IngestShortText)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_IngestText50MB(benchmark::State& state) {
    Rig rig;
    // 38 characters repeated 1,350,000 times make 51.3 million characters, about 52.7 MB as UTF-8
    // and twice the character count in bytes inside a QString.
    const QString text =
        QStringLiteral("Wynik badania: prawidłowy, bez zmian. ").repeated(1'350'000);
    rig.keys->on_copy = [&] { rig.clipboard->contents_text = text; };
    rig.ingest(state);
}
BENCHMARK(BM_IngestText50MB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_IngestScreenshot4K(benchmark::State& state) {
    Rig rig;
    const QImage image = screenshot(3840, 2160);
    rig.keys->on_copy = [&] { rig.clipboard->contents_image = image; };
    rig.ingest(state);
}
BENCHMARK(BM_IngestScreenshot4K)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_IngestImageFile(benchmark::State& state) {
    // Declared before the rig, so the directory and its file are removed only after the rig and
    // its sources are gone.
    QTemporaryDir dir;
    const QString path = dir.filePath("zdjecie.png");
    screenshot(4000, 3000).save(path, "PNG");
    Rig rig;
    rig.keys->on_copy = [&] { rig.clipboard->contents_files = {path}; };
    rig.ingest(state);
}
BENCHMARK(BM_IngestImageFile)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_IngestTextPdf(benchmark::State& state) {
    QTemporaryDir dir;
    extraction::testing::PdfBuilder pdf;
    for (int page = 0; page < 40; ++page)
        pdf.text_page({"Rozpoznanie: nadcisnienie tetnicze I10, cholesterol LDL 3,1 mmol/l",
                       "Zalecenia: kontrola cisnienia co tydzien, dieta, ruch"});
    const QString path = dir.filePath("wynik.pdf");
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(QByteArray::fromStdString(pdf.bytes()));
    // Closing flushes the document to disk before the ingest is pointed at its path.
    f.close();
    Rig rig;
    rig.keys->on_copy = [&] { rig.clipboard->contents_files = {path}; };
    rig.ingest(state);
}
BENCHMARK(BM_IngestTextPdf)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// One look of the snip watch at a 4K image that is not new, then the look that takes a new one.
void BM_SnipWatch4K(benchmark::State& state) {
    Rig rig;
    for (auto _ : state) {
        // The old picture is on the clipboard before the watch starts. Drawing it falls outside
        // longest_turn, so it is not counted as a stall.
        rig.clipboard->contents_image = screenshot(3840, 2160);
        rig.sources->start_auto_snip_and_monitor(false);
        QElapsedTimer wait;
        wait.start();
        // Two looks at the old image, then a new one.
        double longest = rig.longest_turn([&] { return wait.elapsed() > 1100; });
        // One row taller than the old picture, so the two cannot be equal although the pattern in
        // the shared rows is identical.
        rig.clipboard->contents_image = screenshot(3840, 2161);
        // Turns the loop until the watch has stopped by itself, then keeps the worse of the two
        // phases.
        longest = std::max(longest, rig.longest_turn([&] { return !rig.sources->monitoring(); }));
        state.SetIterationTime(longest);
    }
}
BENCHMARK(BM_SnipWatch4K)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

int main(int argc, char** argv) {
    // The platform plugin is chosen when QApplication is built, so this must come first. A value
    // set by the user wins; otherwise no display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Takes Qt's own options out of argv before the benchmark library parses what remains.
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
