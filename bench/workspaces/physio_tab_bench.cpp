// UI-thread work of the physiotherapy tab's actions with a 500-entry procedure list and 20 kB
// sources: the list's add, remove and planner hand-back, the pull from the OCR panel, the start
// of a plan (the package built and handed to a worker), the finished plan shown, the printout,
// copying, clearing and opening the two windows; and the longest UI-thread gap while a plan is
// being written by a provider that answers after 3 s (counter max_gap_ms).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTimer>
#include <algorithm>
#include <memory>

#include "fake_provider.h"
#include "physio_tab_context.h"
#include "workspaces/physio/physio_tab.h"
#include "workspaces/physio/physio_windows.h"

using namespace kelvora;

namespace {

QString twenty_kb(const QString& line) {
    QString out;
    while (out.size() < 20000) out += line + QLatin1Char('\n');
    return out;
}

QStringList procedures(int n) {
    QStringList out;
    for (int i = 0; i < n; ++i) out << QStringLiteral("Zabieg nr %1 (seria ćwiczeń)").arg(i);
    return out;
}

struct Fixture {
    test::PhysioTabContext ctx;
    std::unique_ptr<workspaces::PhysioTab> tab;
    Fixture() {
        std::vector<std::string> offered;
        for (const QString& p : procedures(500)) offered.push_back(p.toStdString());
        ctx.lists[gui::TemplateList::Physio] = offered;
        tab = std::make_unique<workspaces::PhysioTab>(ctx);
        tab->physio_add_topic_from_list(procedures(500));
        tab->physio_source_text->setPlainText(twenty_kb("Gonartroza, stan po artroskopii kolana."));
        tab->physio_context_text->setPlainText(twenty_kb("Ból przy schodzeniu ze schodów."));
        tab->physio_result_text->setPlainText(twenty_kb("- FAZA 1: izometria 3 x 10"));
        ctx.ocr_panel = twenty_kb("========== SKAN 10:00:00 ==========");
    }
};

void drain() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

void BM_add_one_and_remove_it(benchmark::State& state) {
    Fixture f;
    for (auto _ : state) {
        f.tab->physio_proc_combo->setEditText(QStringLiteral("Nowy zabieg"));
        f.tab->physio_add_to_list();
        f.tab->physio_proc_listbox->setCurrentRow(f.tab->physio_proc_listbox->count() - 1);
        f.tab->physio_remove_topic();
    }
}
BENCHMARK(BM_add_one_and_remove_it)->Unit(benchmark::kMillisecond);

void BM_add_duplicate(benchmark::State& state) {
    Fixture f;
    for (auto _ : state) {
        f.tab->physio_proc_combo->setEditText(QStringLiteral("Zabieg nr 499 (seria ćwiczeń)"));
        f.tab->physio_add_to_list();
    }
}
BENCHMARK(BM_add_duplicate)->Unit(benchmark::kMillisecond);

// 500 names handed back by the planner into an empty list, then 500 all present.
void BM_planner_hand_back_500(benchmark::State& state) {
    Fixture f;
    const QStringList names = procedures(500);
    for (auto _ : state) {
        f.tab->physio_proc_listbox->clear();
        f.tab->physio_add_topic_from_list(names);
        f.tab->physio_add_topic_from_list(names);
    }
}
BENCHMARK(BM_planner_hand_back_500)->Unit(benchmark::kMillisecond);

void BM_pull_from_ocr_panel(benchmark::State& state) {
    Fixture f;
    for (auto _ : state) f.tab->physio_pull_from_container();
}
BENCHMARK(BM_pull_from_ocr_panel)->Unit(benchmark::kMillisecond);

// The UI-thread part of "🚀 GENERUJ": gate, record, package of 500 procedures and 40 kB text cut
// to 12000 characters, handed to a worker (which fails at once without an agent; drained outside
// the measurement).
void BM_generate_start(benchmark::State& state) {
    Fixture f;
    for (auto _ : state) {
        f.tab->run_physio_step();
        state.PauseTiming();
        while (f.ctx.runner_for_tests().is_running()) drain();
        f.ctx.runner_errors.clear();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_generate_start)->Unit(benchmark::kMillisecond);

void BM_plan_shown(benchmark::State& state) {
    Fixture f;
    const std::string plan = twenty_kb("- FAZA 2: ćwiczenia w zamkniętym łańcuchu").toStdString();
    for (auto _ : state) f.tab->_on_physio_done(plan);
}
BENCHMARK(BM_plan_shown)->Unit(benchmark::kMillisecond);

void BM_printout(benchmark::State& state) {
    Fixture f;
    for (auto _ : state) {
        f.ctx.printed.clear();
        f.tab->generate_physio_html();
    }
}
BENCHMARK(BM_printout)->Unit(benchmark::kMillisecond);

void BM_copy_plan(benchmark::State& state) {
    Fixture f;
    for (auto _ : state) {
        f.ctx.clip.set_calls.clear();
        f.ctx.set_clipboard_text(f.tab->physio_result_text->toPlainText());
    }
}
BENCHMARK(BM_copy_plan)->Unit(benchmark::kMillisecond);

void BM_clear_tab_and_refill_list(benchmark::State& state) {
    Fixture f;
    const QStringList names = procedures(500);
    for (auto _ : state) {
        f.tab->clear_tab();
        state.PauseTiming();
        f.tab->physio_add_topic_from_list(names);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_clear_tab_and_refill_list)->Unit(benchmark::kMillisecond);

// Opening each window over 500 procedures, shown, then closed (closing drained outside).
void BM_open_planner_500(benchmark::State& state) {
    Fixture f;
    for (auto _ : state) {
        f.tab->open_physio_planner();
        state.PauseTiming();
        f.tab->physio_planner()->close();
        drain();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_open_planner_500)->Unit(benchmark::kMillisecond);

void BM_open_manager_500(benchmark::State& state) {
    Fixture f;
    for (auto _ : state) {
        f.tab->open_physio_manager();
        state.PauseTiming();
        f.tab->physio_manager()->close();
        drain();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_open_manager_500)->Unit(benchmark::kMillisecond);

void BM_procedure_choices_500(benchmark::State& state) {
    Fixture f;
    const auto offered = f.ctx.lists[gui::TemplateList::Physio];
    for (auto _ : state) f.tab->set_procedure_choices(offered);
}
BENCHMARK(BM_procedure_choices_500)->Unit(benchmark::kMillisecond);

// A plan against a provider that answers after 3 s: the longest gap between event-loop ticks on
// the UI thread from the press until the plan is shown.
void BM_generate_keeps_ui_responsive(benchmark::State& state) {
    testing::FakeProvider server(
        Json{{"responses", {{{"delay_ms", 3000}, {"text", "PLAN\n- FAZA 1"}}}}});
    server.start();
    setenv("KELVORA_GEMINI_BASE_URL", server.gemini_base_url().c_str(), 1);
    Fixture f;
    f.ctx.agent_ptr = std::make_shared<LocalDataAgent>(LocalDataAgent::FromDocument{},
                                                       Json{{"ai_config",
                                                             {{"active_ocr_provider", "gemini"},
                                                              {"active_report_provider", "gemini"},
                                                              {"gemini", {{"key", "g-key"}}}}}});
    double worst = 0.0;
    for (auto _ : state) {
        f.ctx.statuses.clear();
        QElapsedTimer clock;
        clock.start();
        qint64 last = 0;
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&] {
            const qint64 now = clock.elapsed();
            worst = std::max(worst, static_cast<double>(now - last));
            last = now;
        });
        tick.start(1);
        f.tab->run_physio_step();
        while (f.ctx.statuses.size() < 2 && f.ctx.runner_errors.empty() && clock.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const qint64 now = clock.elapsed();
        worst = std::max(worst, static_cast<double>(now - last));
    }
    state.counters["max_gap_ms"] = worst;
}
BENCHMARK(BM_generate_keeps_ui_responsive)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
