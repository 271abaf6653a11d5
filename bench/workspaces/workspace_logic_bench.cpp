// Answer post-processing of the workspace logic on model answers of a few megabytes, plain
// and built to defeat a naive line scanner (long runs with no match at their end).
#include <benchmark/benchmark.h>

#include <string>

#include "workspaces/education/logika_edukacja.h"
#include "workspaces/passport/logika_paszport.h"
#include "workspaces/physio/logika_fizjo.h"
#include "workspaces/visit/logika_ocr_wizyta.h"

namespace {

using namespace kelvora;

constexpr std::size_t MB = 1 << 20;

// Returns one fixed answer; the request itself is not looked at.
class CannedGenerator : public TextGenerator {
  public:
    explicit CannedGenerator(std::string answer) : answer_(std::move(answer)) {}
    // Returns a copy on every call, so copying the whole answer is part of each timed iteration
    // that goes through the agent.
    std::string generate_text(const kelvora::ai::Prompt&, double) override { return answer_; }

  private:
    std::string answer_;
};

// Appends whole units until at least `size` bytes are there, so a multi-byte letter is never cut
// in half and the result may run over by less than one unit: an 11-byte unit asked for 2 MB
// (2097152 bytes) stops after 190651 copies, at 2097161. `unit` must not be empty, or the loop
// would not end.
std::string repeat_to(std::string_view unit, std::size_t size) {
    std::string out;
    // Leaves room for the overshoot of the last unit, so no append has to reallocate.
    out.reserve(size + unit.size());
    while (out.size() < size) out.append(unit);
    return out;
}

std::string markdown_answer(std::size_t size) {
    return repeat_to(
        "## DIETA\n**Zalecenia**:\n* pij wodę 2 l dziennie\n* ogranicz sól\n\n\n\n"
        "Cel: redukcja masy ciała o 5%.\nWIZYTA 1: Podstawy [KONIEC]\n",
        size);
}

void BM_CleanMarkdown(benchmark::State& state, std::string text) {
    for (auto _ : state) benchmark::DoNotOptimize(logika_edukacja::_clean_markdown(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_QuickActionAnswer(benchmark::State& state, std::string text) {
    // `text` is moved from here, so its size can no longer serve for the byte count after the
    // loop.
    CannedGenerator agent(std::move(text));
    const Json package = Json::object();
    for (auto _ : state) {
        benchmark::DoNotOptimize(logika_edukacja::generuj_akcje_dynamiczna(agent, "x", package));
    }
    // The constant fits because both captures pass about 2 MB; a capture of another size would
    // report a wrong rate.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * 2 * MB));
}

void BM_DualAnalysisAnswer(benchmark::State& state) {
    const std::string half = repeat_to(
        "CZĘŚĆ 1 (GÓRA): STRESZCZENIE FAKTÓW\n- Wnioski: w oparciu o dostarczone dane RR "
        "145/90, ŁAGODNA niewydolność.\n",
        MB);
    // Two halves of about 1 MB each around the divider line make up the 2 MB counted per
    // iteration.
    CannedGenerator agent(half + "\n--- PODZIAŁ ANALIZY ---\n" + half);
    for (auto _ : state) {
        benchmark::DoNotOptimize(logika_ocr_wizyta::generuj_analize_dual(agent, "", "", "AUTO"));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * 2 * MB));
}

void BM_HistoryCard(benchmark::State& state) {
    Json card = Json::object();
    // The same 1 MB list fills two fields, hence the 2 MB counted below. The fenced JSON is built
    // once, before the timed loop.
    const std::string list = repeat_to("I10 Nadciśnienie tętnicze, E11 Cukrzyca typu 2, ", MB);
    card["przewlekle"] = list;
    card["leki_stale"] = list;
    CannedGenerator agent("```json\n" + card.dump() + "\n```");
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            logika_paszport::generuj_analize_historii(agent, "dość długi tekst"));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * 2 * MB));
}

void BM_ExportLine(benchmark::State& state) {
    // A quarter of a megabyte in each of the four fields below gives the 1 MB counted per
    // iteration.
    const std::string value = repeat_to("HbA1c: 7,2% | LDL: 151\r\n\n;;  ", MB / 4);
    Json form = Json::object();
    for (const char* key : {"przewlekłe", "leki stałe", "szpital", "wyniki"}) form[key] = value;
    const Json measures = {{"wzrost", "180"}, {"waga", "80"}};
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            logika_paszport::generuj_ciag_somed_paszport(Json::object(), form, measures));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * MB));
}

// The library runs the argument expression whenever it calls the benchmark function, which is
// before the timed loop starts, so building the text is not measured.
BENCHMARK_CAPTURE(BM_CleanMarkdown, answer_2mb, markdown_answer(2 * MB))
    ->Unit(benchmark::kMillisecond);
// Blank-looking lines with no star after the white space, and "#" runs at line starts.
BENCHMARK_CAPTURE(BM_CleanMarkdown, white_runs_2mb, repeat_to(" \t\n\n  \n#\n", 2 * MB))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_QuickActionAnswer, answer_2mb, markdown_answer(2 * MB))
    ->Unit(benchmark::kMillisecond);
// Letters and line breaks with no colon anywhere: one label candidate per line.
BENCHMARK_CAPTURE(BM_QuickActionAnswer, no_colon_2mb, repeat_to("abc def\n  \n", 2 * MB))
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DualAnalysisAnswer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HistoryCard)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportLine)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
