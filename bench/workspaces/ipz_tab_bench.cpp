// The IPZ tab's quick local actions: "📋 KOPIUJ BLOK C" (recompute, show, copy) and the panel
// filled from an OCR record.
#include <benchmark/benchmark.h>

#include <QApplication>

#include "ipz_test_context.h"
#include "workspaces/ipz/ipz_tab.h"

namespace {

using kelvora::Json;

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
    kelvora::testing::IpzTestContext ctx;
    kelvora::workspaces::IpzTab tab(ctx);
    tab.fill_verification_fields(RECORD);
    for (auto _ : state) {
        tab.copy_block_c();
        benchmark::DoNotOptimize(ctx.clipboard_.contents_text);
    }
}
BENCHMARK(BM_CopyBlockC)->Unit(benchmark::kMillisecond);

void BM_FillPanel(benchmark::State& state) {
    kelvora::testing::IpzTestContext ctx;
    kelvora::workspaces::IpzTab tab(ctx);
    for (auto _ : state) tab.fill_verification_fields(RECORD);
}
BENCHMARK(BM_FillPanel)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
