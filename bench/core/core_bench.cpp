// Throughput of the clinical engine: one SCORE2 computation, the whole local pipeline of one
// patient, the interview reader, and one kelvora-calc request line (also one of many keys).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>
#include <string>

#include "core/interview_context.h"
#include "core/json_read.h"
#include "core/local_pipeline.h"
#include "core/pyfmt.h"
#include "core/score2_engine.h"
#include "core/text.h"

namespace {

using kelvora::Json;

// The record is parsed once, on the first call, and the same object is handed out afterwards.
// Values are mixed on purpose of form: plain numbers, numbers as strings and one with a decimal
// comma ("6,9"), so the callers measure those forms too.
const Json& sample_record() {
    static const Json r = Json::parse(R"({
        "wiek": 62, "plec": "K", "bmi": 30.1, "obwod_pasa": 96, "sbp": "146", "dbp": "88",
        "tetno": 78, "tc": 212, "hdl": 48, "ldl": "132", "glukoza": 131, "hba1c": "6,9",
        "age_of_onset": 52, "egfr": 78, "lpa": 55, "rozpoznania_icd10": "I10, E11",
        "cukrzyca": true, "kbz_obc_rodz_chns": true, "kbz_styl_ruch_malo": true})");
    return r;
}

void BM_calculate_score_diabetes(benchmark::State& state) {
    for (auto _ : state) {
        // The inputs are filled anew in each round, so this small cost is part of the measured
        // time. DoNotOptimize keeps the result in use; without it the compiler could drop the
        // call.
        kelvora::score2_engine::Inputs in;
        in.sex = "K";
        in.age = 62;
        in.sbp = 130;
        in.tc_mgdl = 180;
        in.hdl_mgdl = 50;
        in.has_diabetes = true;
        in.age_at_dx = 52;
        in.hba1c_percent = 6.9;
        in.egfr = 78;
        benchmark::DoNotOptimize(kelvora::score2_engine::calculate_score(in, {.strict = false}));
    }
}
BENCHMARK(BM_calculate_score_diabetes);

void BM_run_local_pipeline(benchmark::State& state) {
    // The interview is one unbroken run of the letter "a": it scales the length of the text
    // without adding words to find.
    const std::string interview(static_cast<std::size_t>(state.range(0)), 'a');
    for (auto _ : state)
        benchmark::DoNotOptimize(
            kelvora::run_local_pipeline(sample_record(), interview, kelvora::Flow::report));
    // Only the interview's bytes are counted, not the record's, so at 200 bytes any fixed cost per
    // patient weighs heavily on the rate.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_run_local_pipeline)->Arg(200)->Arg(20'000)->Arg(2'000'000);

// The interview reader over clinic notes pasted together up to the given size.
void BM_read_interview(benchmark::State& state) {
    const std::string note =
        "Wywiad rodzinny: ojciec – zawał w 55 r.ż., matka – rak piersi. St. po PCI LAD 2019, "
        "neguje udar mózgu i TIA; bez dolegliwości stenokardialnych. Planowana koronarografia? "
        "Pacjent, podobnie jak brat, po zawale serca.\n";
    // Whole notes are appended until the size is reached, so the text may run past the argument by
    // less than one note.
    std::string interview;
    while (interview.size() < static_cast<std::size_t>(state.range(0))) interview += note;
    // Lower-casing happens once before the loop and is not timed. The byte rate below therefore
    // uses the real length of this text, not the argument.
    const std::string lower = kelvora::py_lower(interview);
    for (auto _ : state) benchmark::DoNotOptimize(kelvora::read_interview(lower));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(lower.size()));
}
BENCHMARK(BM_read_interview)->Arg(2'000)->Arg(200'000)->Arg(2'000'000);

void BM_process_calc_line(benchmark::State& state) {
    // The request is serialised before the loop, so the time covers the handling of a ready line
    // and not the building of it.
    const std::string line =
        Json{{"record", sample_record()}, {"interview", "Ojciec: choroba wieńcowa."}}.dump();
    for (auto _ : state) benchmark::DoNotOptimize(kelvora::process_calc_line(line));
}
BENCHMARK(BM_process_calc_line);

// A record line of n keys: reading costs about n, ten times the keys about ten times the time.
std::string line_of_keys(std::int64_t keys) {
    // Two keys give {"record": {"wiek": 50, "k0": 0, "k1": 1}}. The numbering keeps the keys
    // distinct, and "wiek" comes on top of the requested count.
    std::string line = R"({"record": {"wiek": 50)";
    for (std::int64_t i = 0; i < keys; ++i)
        line += ", \"k" + std::to_string(i) + "\": " + std::to_string(i);
    return line + "}}";
}

void BM_process_calc_line_keys(benchmark::State& state) {
    const std::string line = line_of_keys(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(kelvora::process_calc_line(line));
    // An item is one key, so a linear cost shows as about the same items per second at all three
    // sizes.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_process_calc_line_keys)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond);

void BM_read_json_keys(benchmark::State& state) {
    // These are the same lines that BM_process_calc_line_keys gets at 10'000 and 100'000 keys, so
    // the times can be set side by side.
    const std::string line = line_of_keys(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(kelvora::read_json(line));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_read_json_keys)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

// Keys sharing the low 12 bits of the standard string hash (its seed is the same in every
// process); the index once probed on those bits.
void BM_read_json_colliding_keys(benchmark::State& state) {
    std::string line = R"({"record": {"wiek": 50)";
    // Candidates k0, k1, ... are tried until enough pass the test on the folded hash: the upper 32
    // bits are XORed onto the lower and the low 12 must be zero. About one in 4096 passes, so
    // 20'000 keys take some 82 million tries, all before the timed loop. The shift needs a 64-bit
    // size_t.
    for (std::uint64_t i = 0, found = 0; found < static_cast<std::uint64_t>(state.range(0)); ++i) {
        const std::string key = "k" + std::to_string(i);
        const std::size_t h = std::hash<std::string>{}(key);
        if ((static_cast<std::uint32_t>(h ^ (h >> 32)) & 0xFFF) != 0) continue;
        line += ", \"" + key + "\": 1";
        ++found;
    }
    line += "}}";
    for (auto _ : state) benchmark::DoNotOptimize(kelvora::read_json(line));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_read_json_colliding_keys)->Arg(20'000)->Unit(benchmark::kMillisecond);

// The plain parser of the ordered type, for comparison: quadratic in the keys.
void BM_plain_parse_keys(benchmark::State& state) {
    const std::string line = line_of_keys(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(Json::parse(line));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
// The sizes stay small because of the quadratic cost: from 10'000 to 20'000 keys the time should
// grow about fourfold, not twofold.
BENCHMARK(BM_plain_parse_keys)->Arg(10'000)->Arg(20'000)->Unit(benchmark::kMillisecond);

void BM_py_float(benchmark::State& state) {
    double v = 13.7;
    for (auto _ : state) {
        benchmark::DoNotOptimize(kelvora::py_float(v));
        // The value moves on each round, so the call is not measured on a single number or folded
        // into a constant.
        v += 0.1;
    }
}
BENCHMARK(BM_py_float);

}  // namespace

BENCHMARK_MAIN();
