// The IPZ tab's quick local actions: "📋 KOPIUJ BLOK C" (recompute, show, copy) and the panel
// filled from an OCR record.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <memory>

#include "ai/local_data_agent.h"
#include "fake_provider.h"

#include "tab_test_context.h"
#include "workspaces/ipz/ipz_tab.h"

namespace {

using kelvora::Json;

// The values mix numbers, a flag and a text with its unit ("145 mmHg"), so the fill meets each of
// these forms. The figures agree with each other: 82 / (1.65 * 1.65) = 30.1. A change of height or
// weight needs a new bmi too.
const Json RECORD = {{"wiek", 58},
                     {"plec", "Kobieta"},
                     {"wzrost", 165},
                     {"waga", 82},
                     {"bmi", 30.1},
                     {"sbp", "145 mmHg"},
                     {"dbp", 90},
                     {"tetno", 84},
                     {"tc", 230},
                     {"hdl", 48},
                     {"ldl", 150},
                     {"tgc", 180},
                     {"glukoza", 110},
                     {"hba1c", 6.1},
                     {"egfr", 75},
                     {"lpa", 60},
                     {"cukrzyca", true},
                     {"age_of_onset", 50},
                     {"rozpoznania_icd10", "I10, E78"}};

void BM_CopyBlockC(benchmark::State& state) {
    kelvora::test::TabTestContext ctx{QStringLiteral("ipz")};
    kelvora::workspaces::IpzTab tab(ctx);
    // Done once before the loop, so the copy works on a filled panel and the fill is not timed.
    tab.fill_verification_fields(RECORD);
    for (auto _ : state) {
        tab.copy_block_c();
        // Reads the test clipboard's text, so the result of the copy counts as used.
        benchmark::DoNotOptimize(ctx.clip.contents_text);
    }
}
BENCHMARK(BM_CopyBlockC)->Unit(benchmark::kMillisecond);

void BM_FillPanel(benchmark::State& state) {
    kelvora::test::TabTestContext ctx{QStringLiteral("ipz")};
    kelvora::workspaces::IpzTab tab(ctx);
    // From the second pass on, the record is written over the same values left by the pass before.
    for (auto _ : state) tab.fill_verification_fields(RECORD);
}
BENCHMARK(BM_FillPanel)->Unit(benchmark::kMillisecond);

// A report against a provider that answers after 3 s: the longest gap between event-loop ticks
// on the UI thread while it runs (counter max_gap_ms).
void BM_ReportKeepsUiResponsive(benchmark::State& state) {
    kelvora::testing::FakeProvider server(
        Json{{"responses", {{{"delay_ms", 3000}, {"text", "A\n---[SEPARATOR]---\nB"}}}}});
    server.start();
    // Set before the agent is made. The variable replaces any earlier value and stays for the rest
    // of the process, so benchmarks that run later see it too.
    setenv("KELVORA_GEMINI_BASE_URL", server.gemini_base_url().c_str(), 1);
    kelvora::test::TabTestContext ctx{QStringLiteral("ipz")};
    ctx.agent_ptr = std::make_shared<kelvora::LocalDataAgent>(
        kelvora::LocalDataAgent::FromDocument{}, Json{{"ai_config",
                                                       {{"active_ocr_provider", "gemini"},
                                                        {"active_report_provider", "gemini"},
                                                        {"gemini", {{"key", "g-key"}}}}}});
    kelvora::workspaces::IpzTab tab(ctx);
    double worst = 0.0;
    for (auto _ : state) {
        tab.fill_verification_fields(RECORD);
        // The wait below looks for the closing status by its text; one left from an earlier pass
        // would end it at once.
        ctx.statuses.clear();
        QElapsedTimer clock;
        clock.start();
        qint64 last = 0;
        QTimer tick;
        // Each tick measures the time since the one before, the first since the clock's start.
        // Ticks at 1, 2 and 45 ms give gaps of 1, 1 and 43, so worst becomes 43.
        QObject::connect(&tick, &QTimer::timeout, [&] {
            const qint64 now = clock.elapsed();
            worst = std::max(worst, static_cast<double>(now - last));
            last = now;
        });
        // Started before the report step, so that time spent inside that call delays the next tick
        // and shows up as a gap.
        tick.start(1);
        tab.run_report_step();
        // Ends on the closing status, on any error, or after 20 s, so a failed report cannot hang
        // the run. processEvents returns when nothing is pending or after about 5 ms, and the
        // conditions are then checked again.
        while (!ctx.status_texts().contains("Raport IPZ gotowy.") && ctx.error_texts().isEmpty() &&
               clock.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    state.counters["max_gap_ms"] = worst;
}
// One pass is enough, since it lasts at least the provider's 3 s and the result is the counter,
// not the mean time.
BENCHMARK(BM_ReportKeepsUiResponsive)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");  // runs without a display, like the other benches
    // Must exist before any benchmark body runs, because the tabs are widgets; registering the
    // benchmarks above creates none.
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
