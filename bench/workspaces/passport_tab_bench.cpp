// UI-thread work of the history tab's actions on a 20 kB history: filling the card from an
// answer, the live BMI, the records line, the note and the printout page.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLineEdit>

#include "gui/widgets/auto_resizing_text.h"
#include "tab_test_context.h"
#include "ui_gap.h"
#include "workspaces/passport/passport_tab.h"

using namespace kelvora;

namespace {

Json twenty_kb_answer() {
    std::string history;
    while (history.size() < 20000) history += "I10 Nadciśnienie tętnicze, kontrola 2024\n";
    // substr cuts by bytes. A history line has 43, so 2000 bytes are 46 lines and 22 bytes more,
    // ending after "tęt". If the line is changed, check that the cut does not split a two-byte
    // letter, which would leave invalid UTF-8.
    return Json{{"przewlekle", history}, {"wyniki", history.substr(0, 2000)},
                {"wzrost", "180 cm"},    {"waga", "80 kg"},
                {"sbp", "130"},          {"dbp", "80"}};
}

// The card is filled on construction, so the copying and printing benchmarks start from a full
// one; ctx stands first because the tab is built on it and must be destroyed before it.
struct Fixture {
    test::TabTestContext ctx{QStringLiteral("passport")};
    workspaces::PassportTab tab{ctx};
    Fixture() { tab._apply_passport_data(twenty_kb_answer()); }
};

void BM_fill(benchmark::State& state) {
    Fixture f;
    const Json answer = twenty_kb_answer();
    // The card already holds this same answer, so what is timed is filling over existing text.
    for (auto _ : state) f.tab._apply_passport_data(answer);
}
BENCHMARK(BM_fill)->Unit(benchmark::kMillisecond);

void BM_bmi_typed(benchmark::State& state) {
    Fixture f;
    // at() throws on an unknown key, so a renamed field stops the benchmark instead of measuring
    // nothing.
    auto* height = f.tab.passport_measurement_fields.at("wzrost");
    for (auto _ : state) {
        height->setText("181");
        // setText does not emit textEdited, which Qt keeps for changes made by the user, so the
        // signal is sent by hand to stand in for typing.
        emit height->textEdited(height->text());
    }
}
BENCHMARK(BM_bmi_typed)->Unit(benchmark::kMicrosecond);

void BM_records_line(benchmark::State& state) {
    Fixture f;
    for (auto _ : state) f.tab.copy_passport_somed();
}
BENCHMARK(BM_records_line)->Unit(benchmark::kMillisecond);

void BM_note(benchmark::State& state) {
    Fixture f;
    for (auto _ : state) f.tab.copy_passport_text();
}
BENCHMARK(BM_note)->Unit(benchmark::kMillisecond);

void BM_printout_page(benchmark::State& state) {
    Fixture f;
    for (auto _ : state) {
        // Clearing is inside the timing here, so each pass also pays for dropping the previous
        // page; at most one pass's output is held.
        f.ctx.printed.clear();
        f.tab.generate_passport_html_stub();
    }
}
BENCHMARK(BM_printout_page)->Unit(benchmark::kMillisecond);

// The model fill against a provider that answers after 2 s, from the press to the card filled:
// the longest UI-thread block meanwhile (counter max_gap_ms).
void BM_synthesis_in_flight(benchmark::State& state) {
    // The card's answer is dumped to a string because the provider's text field carries the JSON
    // as text, not as a nested object.
    testing::FakeProvider server(
        Json{{"responses", {{{"delay_ms", 2000}, {"text", twenty_kb_answer().dump()}}}}});
    server.start();
    Fixture f;
    // Replaces the context's agent after the tab is built and before the first synthesis is
    // started.
    f.ctx.agent_ptr = bench::agent_for(server);
    std::string history;
    while (history.size() < 20000) history += "Wypis: nadciśnienie tętnicze, kontrola 2024.\n";
    f.tab.passport_ocr_container->setPlainText(QString::fromStdString(history));
    double worst = 0.0;
    for (auto _ : state) {
        // The action counts as finished two statuses after this number, so the count must be read
        // before the start.
        const std::size_t before = f.ctx.statuses.size();
        worst = std::max(
            worst, bench::longest_ui_gap_ms([&] { f.tab.run_passport_synthesis(); },
                                            [&] { return f.ctx.statuses.size() >= before + 2; }));
    }
    state.counters["max_gap_ms"] = worst;
}
// Two passes already take over 4 s because of the provider's delay; without a fixed count the
// library would choose the number itself.
BENCHMARK(BM_synthesis_in_flight)->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
