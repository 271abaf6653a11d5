// The education tab's UI-thread work with a 500-entry topic list and 20 kB sources: every
// action a user can press (offscreen, the test context standing in for the window), and the
// longest gap between event-loop ticks while a slow model call runs.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QListWidget>
#include <QTimer>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "ai/local_data_agent.h"
#include "education_tab_context.h"
#include "fake_provider.h"
#include "workspaces/education/education_tab.h"

namespace {

using kelvora::Json;
using kelvora::workspaces::EducationTab;

// The number at the end makes the entries distinct, and equal arguments give equal lists.
// BM_AddFromPlanner relies on this to offer topics that are already planned.
std::vector<std::string> topics(int n) {
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i)
        out.push_back("Porada edukacyjna w zakresie tematu numer " + std::to_string(i));
    return out;
}

// The size is counted in UTF-16 units, so with Polish letters the UTF-8 form is somewhat longer
// than 20,000 bytes.
QString twenty_kb(const QString& line) {
    QString out;
    while (out.size() < 20000) out += line + '\n';
    return out;
}

// A tab holding 500 planned topics, 500 templates and 20 kB in each source box.
struct Loaded {
    kelvora::test::EducationTabContext ctx;
    // Held by pointer so that the constructor can fill ctx first and create the tab afterwards,
    // with the lists and the record already in place. Declared after ctx, it is also destroyed
    // before the context it refers to.
    std::unique_ptr<EducationTab> tab;
    Loaded() {
        ctx.lists[kelvora::gui::TemplateList::Education] = topics(500);
        ctx.record = kelvora::Record{{"wiek", 70}, {"plec", "K"}, {"rr_skurczowe", 150}};
        ctx.ocr_panel = twenty_kb("Wypis: nadciśnienie tętnicze, cukrzyca typu 2, HbA1c 7,9%.");
        tab = std::make_unique<EducationTab>(ctx);
        tab->education_add_topic_from_list(topics(500));
        tab->education_ocr_container->setPlainText(
            twenty_kb("Rozpoznanie: nadciśnienie tętnicze, zalecenia dietetyczne."));
        tab->education_manual_context_text->setPlainText(
            twenty_kb("Pacjentka mieszka sama, pali 10 papierosów dziennie."));
    }
};

// Each pass adds a topic and takes it out again, so the list should be back at 500 entries for the
// next one. The reported time covers both actions.
void BM_AddTopic(benchmark::State& state) {
    Loaded l;
    for (auto _ : state) {
        l.tab->education_topic_combobox->setEditText("Nowy temat spoza listy");
        l.tab->education_add_to_list();
        // The new topic is expected in the last row, which is made current before the removal. If
        // it were inserted elsewhere, the passes would no longer undo themselves.
        l.tab->education_topic_listbox->setCurrentRow(l.tab->education_topic_listbox->count() - 1);
        l.tab->education_remove_topic();
        l.ctx.logs.clear();
    }
}
BENCHMARK(BM_AddTopic)->Unit(benchmark::kMillisecond);

// 500 chosen topics, all already planned: the worst case of the duplicate check.
void BM_AddFromPlanner(benchmark::State& state) {
    Loaded l;
    const auto chosen = topics(500);
    for (auto _ : state) l.tab->education_add_topic_from_list(chosen);
}
BENCHMARK(BM_AddFromPlanner)->Unit(benchmark::kMillisecond);

void BM_ContextPackage(benchmark::State& state) {
    Loaded l;
    for (auto _ : state) benchmark::DoNotOptimize(l.tab->_get_edu_context_package());
}
BENCHMARK(BM_ContextPackage)->Unit(benchmark::kMillisecond);

// The press only (the worker fails at once without an agent; its report is not timed).
void BM_StartMaterials(benchmark::State& state) {
    Loaded l;
    for (auto _ : state) l.tab->run_education_materials();
    // The workers' reports are handled here, after the timed loop. The wait must come before the
    // function returns, because l is destroyed then and tasks still in flight belong to its
    // context.
    while (l.ctx.runner_for_tests().tasks_in_flight() > 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}
// Each press starts background work that outlasts it. The fixed count limits how many tasks can be
// queued; left to itself, the library would choose many more for such a short action.
BENCHMARK(BM_StartMaterials)->Unit(benchmark::kMillisecond)->Iterations(50);

void BM_StartSchedule(benchmark::State& state) {
    Loaded l;
    for (auto _ : state) l.tab->run_education_schedule();
    while (l.ctx.runner_for_tests().tasks_in_flight() > 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}
BENCHMARK(BM_StartSchedule)->Unit(benchmark::kMillisecond)->Iterations(50);

// One iteration shows two results, the materials and the schedule, so the figure is for both
// together, with the clearing of the records included.
void BM_ShowResult(benchmark::State& state) {
    Loaded l;
    const std::string result =
        twenty_kb("- Ogranicz sól do 5 g dziennie, jedz warzywa do każdego posiłku.").toStdString();
    for (auto _ : state) {
        l.tab->_update_education_content(result);
        l.tab->_update_education_schedule(result);
        l.ctx.statuses.clear();
        l.ctx.logs.clear();
    }
}
BENCHMARK(BM_ShowResult)->Unit(benchmark::kMillisecond);

void BM_PrintBoth(benchmark::State& state) {
    Loaded l;
    // The sample has angle brackets and an ampersand, characters with a meaning in HTML, next to
    // ordinary lines.
    const QString text = twenty_kb("WIZYTA 1: Bezpieczeństwo <RR>\n- Cel: pomiar & zapis");
    l.tab->edu_content_text->setPlainText(text);
    l.tab->edu_schedule_text->setPlainText(text);
    for (auto _ : state) {
        l.tab->generate_education_html();
        l.tab->generate_education_schedule_html();
        l.ctx.printed.clear();
    }
}
BENCHMARK(BM_PrintBoth)->Unit(benchmark::kMillisecond);

void BM_PullFromOcr(benchmark::State& state) {
    Loaded l;
    for (auto _ : state) l.tab->education_pull_from_container();
}
BENCHMARK(BM_PullFromOcr)->Unit(benchmark::kMillisecond);

// Clearing works on a full tab only once, so every pass gets a new one. Building and destroying it
// happen with the clock stopped.
void BM_ClearTab(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto l = std::make_unique<Loaded>();
        state.ResumeTiming();
        l->tab->clear_tab();
        state.PauseTiming();
        l.reset();
        state.ResumeTiming();
    }
}
// The library chooses its iteration count from the timed part alone. With an untimed setup this
// heavy, a free choice could make the run very long, so 20 passes are fixed.
BENCHMARK(BM_ClearTab)->Unit(benchmark::kMillisecond)->Iterations(20);

// Planner and manager opened over 500 templates, then closed.
void BM_OpenPlanner(benchmark::State& state) {
    Loaded l;
    for (auto _ : state) {
        l.tab->open_education_planner();
        l.tab->planner()->cleanup_and_destroy();
        // Objects released with deleteLater are normally deleted when control returns to the event
        // loop, and no loop runs here. Delivering those events by hand frees them in each pass, so
        // closed windows do not pile up; the cost is part of the time.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
BENCHMARK(BM_OpenPlanner)->Unit(benchmark::kMillisecond);

// Same scheme as BM_OpenPlanner, with the manager closed through its cancel action.
void BM_OpenManager(benchmark::State& state) {
    Loaded l;
    for (auto _ : state) {
        l.tab->open_education_template_manager();
        l.tab->template_manager()->on_cancel();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
BENCHMARK(BM_OpenManager)->Unit(benchmark::kMillisecond);

// Materials against a provider that answers after 2 s: the longest gap between event-loop ticks
// on the UI thread while the call is in flight and its answer is shown (counter max_gap_ms).
void BM_MaterialsKeepUiResponsive(benchmark::State& state) {
    kelvora::testing::FakeProvider server(
        Json{{"responses",
              {{{"delay_ms", 2000},
                {"text", twenty_kb("- Zalecenie: pij wodę, ogranicz sól.").toStdString()}}}}});
    server.start();
    // Set after the server has started and before the agent is created. The final 1 replaces a
    // value that is already present, and the variable stays set for the rest of the process.
    setenv("KELVORA_GEMINI_BASE_URL", server.gemini_base_url().c_str(), 1);
    Loaded l;
    // The OCR and the report provider both name gemini, the one provider configured here, so
    // either choice leads to the same service.
    l.ctx.agent_ptr = std::make_shared<kelvora::LocalDataAgent>(
        kelvora::LocalDataAgent::FromDocument{}, Json{{"ai_config",
                                                       {{"active_ocr_provider", "gemini"},
                                                        {"active_report_provider", "gemini"},
                                                        {"gemini", {{"key", "g-key"}}}}}});
    double worst = 0.0;
    for (auto _ : state) {
        // The wait below counts statuses from zero, so those of an earlier pass have to go first.
        l.ctx.statuses.clear();
        QElapsedTimer clock;
        clock.start();
        // Starting from zero makes the first gap include the press itself: if it blocks for 40 ms,
        // the first tick reports at least 40.
        qint64 last = 0;
        QTimer tick;
        // Each tick measures the time since the one before. Ticks at 2, 3 and 53 ms give gaps of
        // 2, 1 and 50, so worst becomes 50. The captured locals are declared before the timer or
        // outside the loop, so they outlive it.
        QObject::connect(&tick, &QTimer::timeout, [&] {
            const qint64 now = clock.elapsed();
            worst = std::max(worst, static_cast<double>(now - last));
            last = now;
        });
        // The timer has to run before the press, so that a block during the press delays a tick
        // and is seen.
        tick.start(1);
        l.tab->run_education_materials();
        // Ends at the second status, at a runner error or after 20 s, so a failed or lost answer
        // cannot hang the benchmark. The limit is ten times the provider's delay.
        while (l.ctx.statuses.size() < 2 && l.ctx.runner_errors.empty() && clock.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    state.counters["max_gap_ms"] = worst;
}
BENCHMARK(BM_MaterialsKeepUiResponsive)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Has to precede the QApplication, which reads the platform name when it is constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
