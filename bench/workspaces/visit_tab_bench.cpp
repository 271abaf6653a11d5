// The visit tab's UI-thread work on 20 kB sources: each button's own part (reading the boxes,
// starting the worker, copying, clearing), the results arriving, and the longest UI-thread block
// while a model call is in flight (counter max_gap_ms).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QPushButton>

#include "ui_gap.h"
#include "visit_tab_context.h"
#include "workspaces/visit/quick_ocr_tab.h"

using namespace kelvora;
using workspaces::QuickOcrTab;

namespace {

// Times the visit tab's buttons, the arrival of a finished analysis and the clearing of the tab,
// on sources of about 20 kB. The fixture starts a fake provider, points an agent at it and fills
// the OCR panel and the source boxes. The press benchmarks time the click and let the answer
// arrive untimed, while the in-flight ones follow the whole call and keep the longest UI-thread
// gap. Both kinds detect the end by comparing the context's statuses or logs with their size just
// before the press.
const QString SOURCE = bench::text_of_size(
    QStringLiteral("Hemoglobina 9,1 g/dl (L), leukocyty 11,2 tys/µl (H), CRP 12 mg/l."), 20000);
// The size counts UTF-8 bytes and one newline per line, so the text passes 20000 by less than one
// line.
const QString CONTEXT = bench::text_of_size(
    QStringLiteral("Pacjent osłabiony od tygodnia, bez gorączki, bez duszności."), 20000);

// Member order matters: the tab uses ctx and the agent calls the server, so the tab is destroyed
// first and the server last. The default answer has text on both sides of its divider line.
struct Fixture {
    testing::FakeProvider server{
        Json{{"default_text", "- fakty\n--- PODZIAŁ ANALIZY ---\nWnioski."}}};
    test::VisitTabContext ctx;
    QuickOcrTab tab{ctx};
    Fixture() {
        // Comes before agent_for, which reads the server's address.
        server.start();
        ctx.agent_ptr = bench::agent_for(server);
        ctx.ocr_panel = SOURCE;
        tab.quick_ocr_result_text->setPlainText(SOURCE);
        tab.visit_context_text->setPlainText(CONTEXT);
    }
};

void BM_PullOcr(benchmark::State& state) {
    Fixture f;
    // click() runs directly connected slots before it returns, so their work falls inside the
    // timing.
    for (auto _ : state) f.tab.pull_ocr_button->click();
}
BENCHMARK(BM_PullOcr)->Unit(benchmark::kMillisecond);

// The press only: the worker answers between iterations, untimed.
void BM_PressAnalyse(benchmark::State& state) {
    Fixture f;
    for (auto _ : state) {
        const std::size_t before = f.ctx.statuses.size();
        f.tab.analyse_button->click();
        state.PauseTiming();
        // Waiting for two new statuses also keeps the next press from meeting a run still in
        // progress; the helper gives up after 30 s.
        bench::drain_until([&] { return f.ctx.statuses.size() >= before + 2; });
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PressAnalyse)->Unit(benchmark::kMillisecond);

void BM_PressCorrection(benchmark::State& state) {
    Fixture f;
    for (auto _ : state) {
        const std::size_t before = f.ctx.logs.size();
        f.tab.correction_button->click();
        state.PauseTiming();
        // A correction is followed through the logs, where one new entry ends the wait.
        bench::drain_until([&] { return f.ctx.logs.size() > before; });
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PressCorrection)->Unit(benchmark::kMillisecond);

void BM_AnalysisArrives(benchmark::State& state) {
    Fixture f;
    // Converted once beforehand, and the handler is called directly, so neither the conversion nor
    // a provider is timed.
    const std::pair<std::string, std::string> result{SOURCE.toStdString(), CONTEXT.toStdString()};
    for (auto _ : state) f.tab._on_quick_ocr_done(result);
}
BENCHMARK(BM_AnalysisArrives)->Unit(benchmark::kMillisecond);

void BM_CopyBoth(benchmark::State& state) {
    Fixture f;
    f.tab.visit_note_text->setPlainText(SOURCE);
    f.tab.visit_patient_text->setPlainText(CONTEXT);
    for (auto _ : state) {
        f.tab.copy_note_button->click();
        f.tab.copy_patient_button->click();
    }
}
BENCHMARK(BM_CopyBoth)->Unit(benchmark::kMillisecond);

void BM_ClearTab(benchmark::State& state) {
    Fixture f;
    for (auto _ : state) {
        // The boxes are refilled untimed on every pass, because after the first clear_tab they
        // would otherwise be empty and the later passes would measure nothing much.
        state.PauseTiming();
        f.tab.quick_ocr_result_text->setPlainText(SOURCE);
        f.tab.visit_context_text->setPlainText(CONTEXT);
        f.tab.visit_note_text->setPlainText(SOURCE);
        f.tab.visit_patient_text->setPlainText(CONTEXT);
        state.ResumeTiming();
        f.tab.clear_tab();
    }
}
BENCHMARK(BM_ClearTab)->Unit(benchmark::kMillisecond);

// A provider that answers after 2 s; the whole action from the press to the boxes filled.
void BM_AnalysisInFlight(benchmark::State& state) {
    Fixture f;
    // Replaces the fixture's immediate default answer with a delayed one, before the first press.
    f.server.set_script(Json{
        {"responses", {{{"delay_ms", 2000}, {"text", "- fakty\n--- PODZIAŁ ANALIZY ---\nW."}}}}});
    double worst = 0.0;
    for (auto _ : state) {
        const std::size_t before = f.ctx.statuses.size();
        // Keeps the largest gap over both iterations; the helper also counts the stretch between
        // the last tick and the end of the wait.
        worst = std::max(
            worst, bench::longest_ui_gap_ms([&] { f.tab.analyse_button->click(); },
                                            [&] { return f.ctx.statuses.size() >= before + 2; }));
    }
    state.counters["max_gap_ms"] = worst;
}
BENCHMARK(BM_AnalysisInFlight)->Iterations(2)->Unit(benchmark::kMillisecond);

void BM_CorrectionInFlight(benchmark::State& state) {
    Fixture f;
    f.server.set_script(Json{{"responses", {{{"delay_ms", 2000}, {"text", "Poprawiony tekst"}}}}});
    double worst = 0.0;
    for (auto _ : state) {
        const std::size_t before = f.ctx.logs.size();
        // Same measurement as for the analysis, but the end shows as a new log entry instead of
        // two statuses.
        worst =
            std::max(worst, bench::longest_ui_gap_ms([&] { f.tab.correction_button->click(); },
                                                     [&] { return f.ctx.logs.size() > before; }));
    }
    state.counters["max_gap_ms"] = worst;
}
BENCHMARK(BM_CorrectionInFlight)->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
