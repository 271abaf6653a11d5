// How long covering takes against one plain Tesseract pass over the same image, on one core:
// a full-HD screenshot of a records program and an A4 scan at 200 dpi; and ten screenshots
// covered side by side on worker threads (wall time).
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <cstdlib>
#ifdef __linux__
#endif
#include <future>
#include <vector>

#include "redaction/redactor.h"
#include "synthetic_documents.h"

namespace {

using namespace kelvora::redaction;

const kelvora::bench::Document& screenshot() {
    static const kelvora::bench::Document doc = kelvora::bench::full_hd_screenshot();
    return doc;
}

const kelvora::bench::Document& page() {
    static const kelvora::bench::Document doc = kelvora::bench::a4_page();
    return doc;
}

const kelvora::bench::Document& pick(int which) { return which == 0 ? screenshot() : page(); }

void BM_plain_tesseract_pass(benchmark::State& state) {
    const QImage& image = pick(static_cast<int>(state.range(0))).image;
    (void)recognise(image, {});  // the thread's engine is built outside the timing
    for (auto _ : state) benchmark::DoNotOptimize(recognise(image, {}).words.size());
    state.SetLabel(state.range(0) == 0 ? "zrzut 1920x1080" : "A4 200 dpi");
}

void BM_covering(benchmark::State& state) {
    const QImage& image = pick(static_cast<int>(state.range(0))).image;
    (void)recognise(image, {});
    for (auto _ : state) {
        const Redaction found = find_identifiers(image);
        benchmark::DoNotOptimize(cover(image, found.fields).width());
        state.counters["fields"] = static_cast<double>(found.fields.size());
    }
    state.SetLabel(state.range(0) == 0 ? "zrzut 1920x1080" : "A4 200 dpi");
}

void BM_ten_screenshots_in_parallel(benchmark::State& state) {
    const QImage& image = screenshot().image;
    for (auto _ : state) {
        std::vector<std::future<int>> jobs;
        for (int k = 0; k < 10; ++k) {
            jobs.push_back(std::async(std::launch::async, [&image] {
                const Redaction found = find_identifiers(image);
                return cover(image, found.fields).width();
            }));
        }
        for (auto& job : jobs) benchmark::DoNotOptimize(job.get());
    }
}

BENCHMARK(BM_plain_tesseract_pass)->Arg(0)->Arg(1)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_covering)->Arg(0)->Arg(1)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ten_screenshots_in_parallel)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // One core per pass: Tesseract's own threads would blur the comparison. OpenMP reads the
    // limit when its library loads, before main, so the program starts again with it set.
    kelvora::bench::one_core(argv);
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
