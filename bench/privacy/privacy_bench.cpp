// clean_text throughput on clinical text and on inputs built to defeat a naive scanner.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "privacy/utils_rodo.h"

namespace {

// A binary megabyte, 1,048,576 bytes, so the 10 MB inputs hold 10,485,760 bytes.
constexpr std::size_t MB = 1 << 20;

// Synthetic visit notes: names, identifiers, readings and the Polish vocabulary around them.
std::string clinical_text(std::size_t size) {
    static const std::vector<std::string> sentences = {
        "Pacjentka Anna Nowak, lat 67, zgłasza się z powodu duszności wysiłkowej.\n",
        "PESEL: 58031204567, tel. kontaktowy 600 123 456.\n",
        "RR 145/90 mmHg, tętno 78/min, masa ciała 82 kg, wzrost 168 cm, BMI 29,1.\n",
        "Cholesterol całkowity 232 mg/dl, LDL 151 mg/dl, HDL 44 mg/dl, glukoza 104 mg/dl.\n",
        "W wywiadzie nadciśnienie tętnicze (I10), cukrzyca typu 2 (E11.9) od 2015 roku.\n",
        "Leki: ramipryl 5 mg 1x1, metformina 1000 mg 2x1, atorwastatyna 20 mg wieczorem.\n",
        "Skierowanie wystawił dr Piotr Zieliński; konsultacja kardiologiczna za 3 miesiące.\n",
        "Syn pacjentki, Kowalski Marek, prosi o informację pod numerem +48 501 222 333.\n",
        "Zalecono dietę z ograniczeniem soli, regularną aktywność fizyczną i kontrolę RR.\n",
        "Osłuchowo nad polami płucnymi szmer pęcherzykowy prawidłowy, bez rzężeń.\n",
        "Badanie wykonał lek. Tomasz Wiśniewski, autoryzował mgr Ewa Lewandowska.\n",
        "Pacjent nie pali od 2010 roku, alkohol okazjonalnie, ruch 3 razy w tygodniu.\n",
    };
    std::string out;
    // The loop below can overshoot by up to one sentence, and the spare 128 bytes let it do so
    // without a reallocation.
    out.reserve(size + 128);
    // The standard fixes the output of mt19937 for a given seed, and the plain remainder avoids
    // library-specific distributions. The same size therefore gives the same text on every
    // platform.
    std::mt19937 rng(7);
    while (out.size() < size) out += sentences[rng() % sentences.size()];
    // The cut is made by bytes, so the text can end in mid-word or inside a two-byte Polish
    // letter.
    out.resize(size);
    return out;
}

// Same text and length as clinical_text, with each line break turned into a space. A time that
// differs from BM_clinical_10MB therefore comes from the missing line ends. Replacing single bytes
// cannot damage the Polish letters, as a newline byte does not occur inside a UTF-8 sequence.
std::string one_line(std::size_t size) {
    std::string s = clinical_text(size);
    for (char& c : s) {
        if (c == '\n') c = ' ';
    }
    return s;
}

std::string no_white_space(std::size_t size) {
    std::string s;
    // A quarter more text is generated to make up for the characters dropped below: for 100 bytes,
    // 125 are made and up to 25 may go. If sentences with more than a fifth of white space were
    // added, the final resize would pad with zero bytes instead of cutting.
    const std::string text = clinical_text(size + size / 4);
    for (const char c : text) {
        if (c != ' ' && c != '\n') s += c;
    }
    s.resize(size);
    return s;
}

std::string invalid_utf8(std::size_t size) {
    std::string s(size, '\0');
    std::mt19937 rng(11);
    // Takes the low byte of each draw, so all values from 0 to 255 can occur, zero bytes included.
    // The input has to be handled by its length, not as a C string.
    for (char& c : s) c = static_cast<char>(rng() & 0xFF);
    return s;
}

// Words are drawn independently, so first names, surnames, inflected forms and titles follow each
// other in any order, and nearly every word is capitalised.
std::string name_pairs(std::size_t size) {
    static const std::vector<std::string> words = {
        "Jan",    "Kowalski",   "Anna",    "Nowak",       "Marka",   "Pacjent",
        "Zofia",  "Wiśniewska", "Łukasz",  "Żak",         "Dr",      "Ewa",
        "Janem",  "Zieliński",  "Maria",   "Lewandowska", "Kamila,", "Adamem",
        "Tomasz", "Dąbrowski",  "Bogdana", "Pani",        "Jakub",   "Wójcik"};
    std::string s;
    s.reserve(size + 32);
    std::mt19937 rng(13);
    while (s.size() < size) {
        s += words[rng() % words.size()];
        s += ' ';
    }
    s.resize(size);
    return s;
}

std::string digits_everywhere(std::size_t size) {
    static const char* seps[] = {"", " ", "-", "  ", "+48 ", "\n"};
    std::string s;
    s.reserve(size + 32);
    std::mt19937 rng(17);
    while (s.size() < size) {
        // Runs are 1 to 12 digits long, which includes the eleven of a PESEL. An empty separator
        // joins neighbours into a longer run: 123 followed by 4567 becomes 1234567.
        const int n = 1 + static_cast<int>(rng() % 12);
        for (int k = 0; k < n; ++k) s += static_cast<char>('0' + rng() % 10);
        // The divisor must match the number of entries in seps.
        s += seps[rng() % 6];
    }
    s.resize(size);
    return s;
}

// The result is created and destroyed within the iteration, so allocating and freeing it is timed.
// Throughput is counted on the input size, whatever the length of the output.
void run(benchmark::State& state, const std::string& input) {
    for (auto _ : state) {
        std::string out = kelvora::clean_text(input);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(input.size()));
}

void BM_clinical_1MB(benchmark::State& state) {
    // The library may call a benchmark function several times while it settles the iteration
    // count; a static input is generated only once and then stays in memory until exit.
    static const std::string input = clinical_text(MB);
    run(state, input);
}
void BM_clinical_10MB(benchmark::State& state) {
    static const std::string input = clinical_text(10 * MB);
    run(state, input);
}
void BM_one_line_10MB(benchmark::State& state) {
    static const std::string input = one_line(10 * MB);
    run(state, input);
}
void BM_no_white_space_10MB(benchmark::State& state) {
    static const std::string input = no_white_space(10 * MB);
    run(state, input);
}
void BM_invalid_utf8_10MB(benchmark::State& state) {
    static const std::string input = invalid_utf8(10 * MB);
    run(state, input);
}
void BM_name_pairs_10MB(benchmark::State& state) {
    static const std::string input = name_pairs(10 * MB);
    run(state, input);
}
void BM_digits_everywhere_10MB(benchmark::State& state) {
    static const std::string input = digits_everywhere(10 * MB);
    run(state, input);
}

BENCHMARK(BM_clinical_1MB)->Unit(benchmark::kMillisecond);
// Ten times the input of the 1 MB case: about ten times its time means linear growth.
BENCHMARK(BM_clinical_10MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_one_line_10MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_no_white_space_10MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_invalid_utf8_10MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_name_pairs_10MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_digits_everywhere_10MB)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
