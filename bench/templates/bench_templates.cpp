// Filling and writing the two heaviest printouts with 20 KB texts; the target is under 5 ms each.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "platform/private_files.h"
#include "templates/html_writer.h"
#include "templates/pages.h"

using namespace kelvora::templates;
using kelvora::platform::write_temp_html;
namespace fs = std::filesystem;

namespace {

// Sizes here are UTF-8 bytes and whole lines are added, so the result runs past the request by
// less than one line: 20000 asked for gives 308 lines of 65 bytes, 20020 in all. The line carries
// <, > and &, which HTML text has to escape, and letters of more than one byte.
std::string text_of(size_t bytes) {
    const std::string line = "Pacjent z nadciśnieniem <140/90>, LDL ≥ 115 mg/dl & cukrzyca; ";
    std::string out;
    while (out.size() < bytes) out += line;
    return out;
}

// Builds key:value entries joined by a bar, check1 to check35 first. The remarks go in as they
// are, so they must hold no bar of their own, or they would break into further entries; the line
// of text_of has none.
std::string block_c_with_remarks(const std::string& remarks) {
    std::string out;
    for (int i = 1; i <= 35; ++i) out += "check" + std::to_string(i) + ":true|";
    return out + "score:4.2 %|ryzyko2:umiarkowane|ryzyko3:wysokie|uwagi:" + remarks +
           "|szczepienie1:Grypa|schemat_szczepienia1:Corocznie (sezonowo)";
}

// The keys come from PASSPORT_SECTIONS, so a section added there is filled here as well.
PassportCard card_of(const std::string& text) {
    PassportCard card;
    for (const auto& slot : PASSPORT_SECTIONS) card.sections[std::string(slot.key)] = text;
    card.measurements = {
        {"wzrost", "180"}, {"waga", "80"}, {"obwod_pasa", "94"}, {"sbp", "130"}, {"dbp", "85"}};
    return card;
}

const DoctorFields DOCTOR{"lek.", "Anna", "Nowak", "1234567"};
// The quotes inside the surname give the pages one more character that matters in HTML attributes.
const PatientFields PATIENT{"Jan", "Kowalski \"Junior\"", "60", "85010112345"};

// Creating a directory that already exists is no error, so repeated runs can share this one.
fs::path bench_dir() {
    fs::path dir = fs::temp_directory_path() / "kelvora_bench_templates";
    fs::create_directories(dir);
    return dir;
}

void BM_IpzFormFill(benchmark::State& state) {
    // Built once ahead of the loop, so that making the input is not part of the measured time.
    const std::string block_c = block_c_with_remarks(text_of(20000));
    for (auto _ : state) {
        benchmark::DoNotOptimize(build_ipz_page(block_c, "2025-03-15", DOCTOR, PATIENT));
    }
}
BENCHMARK(BM_IpzFormFill)->Unit(benchmark::kMillisecond);

void BM_IpzFormFillAndWrite(benchmark::State& state) {
    const std::string block_c = block_c_with_remarks(text_of(20000));
    const fs::path dir = bench_dir();
    for (auto _ : state) {
        fs::path path = write_temp_html(ipz_form_bytes(block_c, DOCTOR, PATIENT), "ipz", dir);
        // Removal is untimed but done on each pass; otherwise every iteration would leave one more
        // page in the temporary directory.
        state.PauseTiming();
        fs::remove(path);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_IpzFormFillAndWrite)->Unit(benchmark::kMillisecond);

void BM_PassportFill(benchmark::State& state) {
    // 20 KB in every one of the ten sections: a far fuller card than any real one.
    const PassportCard card = card_of(text_of(20000));
    // A fixed answer keeps the BMI calculation out of the figure. It agrees with the card's
    // measurements: 80 / (1.80 * 1.80) = 24.69.
    const auto bmi = [](const std::string&, const std::string&) { return std::string("24.69"); };
    for (auto _ : state) {
        benchmark::DoNotOptimize(build_passport_page(card, {}, DOCTOR, PATIENT, "15.03.2025", bmi));
    }
}
BENCHMARK(BM_PassportFill)->Unit(benchmark::kMillisecond);

void BM_PassportFillAndWrite(benchmark::State& state) {
    const PassportCard card = card_of(text_of(20000));
    const auto bmi = [](const std::string&, const std::string&) { return std::string("24.69"); };
    const fs::path dir = bench_dir();
    for (auto _ : state) {
        fs::path path = write_temp_html(
            build_passport_page(card, {}, DOCTOR, PATIENT, "15.03.2025", bmi), "passport", dir);
        state.PauseTiming();
        fs::remove(path);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PassportFillAndWrite)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
