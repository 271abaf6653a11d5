// The diagnoses tab's UI-thread work on a 20 kB source and 20 kB results: each button's own part
// (pull, the two model actions' presses, copy all, the printout page), the results arriving, and
// the longest UI-thread block while a model call is in flight (counter max_gap_ms).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>

#include "tab_test_context.h"
#include "ui_gap.h"
#include "workspaces/diagnoses/diagnoses_tab.h"

using namespace kelvora;
using workspaces::DiagnosesTab;

namespace {

// These texts are built before main, so before QApplication exists; a QString can be made without
// one, a widget could not.
const QString SOURCE = bench::text_of_size(
    QStringLiteral("Wypis: nadciśnienie tętnicze I10, Bisoprolol 5 mg 1x1, Ramipril 5 mg 1x1."),
    20000);
const QString ICD = bench::text_of_size(QStringLiteral("I10 Nadciśnienie tętnicze"), 20000);
const QString MEDS = bench::text_of_size(QStringLiteral("Bisoprolol 5 mg - 1x1 rano"), 20000);
const QString AUDIT = bench::text_of_size(
    QStringLiteral("- Brak wyniku eGFR uniemożliwia weryfikację dawkowania."), 20000);

// Members are built from top to bottom and destroyed in reverse: the tab goes before the context
// it refers to, and the server goes last. Keep this order when adding members.
struct Fixture {
    testing::FakeProvider server{
        Json{{"default_text", "I10 Nadciśnienie\n--- SEPARATOR ---\nBisoprolol 5 mg"}}};
    test::TabTestContext ctx{QStringLiteral("passport")};
    DiagnosesTab tab{ctx};
    Fixture() {
        server.start();
        ctx.agent_ptr = bench::agent_for(server);
        ctx.ocr_panel = SOURCE;
        ctx.patient_fields.age = "67";
        tab.diagnoses_source_text->setPlainText(SOURCE);
    }
    // Called by the copy and print benchmarks, which would otherwise start from result areas that
    // no action had filled.
    void fill_results() {
        tab.diag_icd_text->setPlainText(ICD);
        tab.diag_meds_text->setPlainText(MEDS);
        tab.diag_audit_text->setPlainText(AUDIT);
    }
};

void BM_PullOcr(benchmark::State& state) {
    Fixture f;
    // click() runs directly connected slots before it returns, so the handler's work falls inside
    // the timing.
    for (auto _ : state) f.tab.pull_ocr_button->click();
}
BENCHMARK(BM_PullOcr)->Unit(benchmark::kMillisecond);

// The press only: the worker answers between iterations, untimed.
void press(benchmark::State& state, bool audit) {
    Fixture f;
    QPushButton* button = audit ? f.tab.audit_button : f.tab.extraction_button;
    for (auto _ : state) {
        // Taken before the click, because statuses pile up over the iterations and one may be
        // added during the press itself. With 4 statuses here, the wait below ends at 6.
        const std::size_t before = f.ctx.statuses.size();
        button->click();
        // The wait must finish before the next press, so that two actions never overlap; it is
        // paused because it measures the provider and not the button.
        state.PauseTiming();
        bench::drain_until([&] { return f.ctx.statuses.size() >= before + 2; });
        state.ResumeTiming();
    }
}
void BM_PressExtraction(benchmark::State& state) { press(state, false); }
void BM_PressAudit(benchmark::State& state) { press(state, true); }
BENCHMARK(BM_PressExtraction)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PressAudit)->Unit(benchmark::kMillisecond);

void BM_ExtractionArrives(benchmark::State& state) {
    Fixture f;
    // The order in the pair matters: diagnoses first, medicines second. The conversion from
    // QString is done once, outside the timing.
    const auto result = std::make_optional(std::make_pair(ICD.toStdString(), MEDS.toStdString()));
    // The handler is called directly, with no worker or provider, so only the showing of the
    // result is timed.
    for (auto _ : state) f.tab._on_diag_extraction_done(result);
}
BENCHMARK(BM_ExtractionArrives)->Unit(benchmark::kMillisecond);

void BM_AuditArrives(benchmark::State& state) {
    Fixture f;
    const std::string report = AUDIT.toStdString();
    for (auto _ : state) f.tab._on_diag_audit_done(report);
}
BENCHMARK(BM_AuditArrives)->Unit(benchmark::kMillisecond);

void BM_CopyAll(benchmark::State& state) {
    Fixture f;
    f.fill_results();
    for (auto _ : state) {
        f.tab.copy_all_button->click();
        state.PauseTiming();
        // The context's records are emptied off the clock; otherwise they could grow by some 20 kB
        // of text with each pass and weigh on later ones.
        f.ctx.clipboard_texts.clear();
        f.ctx.logs.clear();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CopyAll)->Unit(benchmark::kMillisecond);

void BM_PrintPage(benchmark::State& state) {
    Fixture f;
    f.fill_results();
    for (auto _ : state) {
        f.tab.print_button->click();
        state.PauseTiming();
        // Recorded pages are dropped between passes for the same reason as the copied texts in
        // BM_CopyAll.
        f.ctx.printed.clear();
        f.ctx.logs.clear();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PrintPage)->Unit(benchmark::kMillisecond);

// A provider that answers after 2 s; the whole action from the press to the areas filled.
void in_flight(benchmark::State& state, bool audit) {
    Fixture f;
    f.server.set_script(Json{
        {"responses",
         {{{"delay_ms", 2000}, {"text", "I10 Nadciśnienie\n--- SEPARATOR ---\nBisoprolol"}}}}});
    QPushButton* button = audit ? f.tab.audit_button : f.tab.extraction_button;
    double worst = 0.0;
    for (auto _ : state) {
        const std::size_t before = f.ctx.statuses.size();
        // Keeps the largest gap of all iterations, not the mean: gaps of 4 and 9 ms report 9. The
        // button is pressed inside the call, so a slow click handler can count as well.
        worst = std::max(
            worst, bench::longest_ui_gap_ms([&] { button->click(); },
                                            [&] { return f.ctx.statuses.size() >= before + 2; }));
    }
    state.counters["max_gap_ms"] = worst;
}
void BM_ExtractionInFlight(benchmark::State& state) { in_flight(state, false); }
void BM_AuditInFlight(benchmark::State& state) { in_flight(state, true); }
// The count is fixed because each iteration waits out the provider's 2 s. The time column
// therefore shows mostly that delay, and max_gap_ms is the figure to read.
BENCHMARK(BM_ExtractionInFlight)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AuditInFlight)->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Has to be set before QApplication is constructed, which is when Qt picks its platform
    // plugin.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // QApplication has already taken its own options out of argv; this call takes out the
    // benchmark ones.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
