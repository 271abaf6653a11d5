// What the scrubber changes, not how fast: on ordinary clinical text without personal data, the
// characters it alters (over-scrubbing); on letters with planted names and PESEL numbers, the
// planted identifiers that survive (leaks). Both corpora come from the generators below, with a
// fixed seed, so the figures compare across versions. Reported as counters.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "privacy/utils_rodo.h"

namespace {

std::u32string code_points(const std::string& s) {
    std::u32string out;
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        const int len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        char32_t cp = len == 1 ? b : b & (0x3F >> (len - 1));
        for (int k = 1; k < len && i + k < s.size(); ++k)
            cp = cp << 6 | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        out.push_back(cp);
        i += len;
    }
    return out;
}

// Input characters not kept in order in the output: length minus the longest common subsequence.
std::size_t altered(const std::string& in, const std::string& out) {
    const std::u32string a = code_points(in), b = code_points(out);
    std::vector<std::size_t> row(b.size() + 1, 0), next(b.size() + 1, 0);
    for (std::size_t i = 1; i <= a.size(); ++i) {
        for (std::size_t j = 1; j <= b.size(); ++j)
            next[j] = a[i - 1] == b[j - 1] ? row[j - 1] + 1 : std::max(row[j], next[j - 1]);
        std::swap(row, next);
    }
    return a.size() - row[b.size()];
}

template <typename T>
const T& pick(std::mt19937& rng, const std::vector<T>& items) {
    return items[std::uniform_int_distribution<std::size_t>(0, items.size() - 1)(rng)];
}

std::string digits(std::mt19937& rng, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s.push_back(static_cast<char>('0' + rng() % 10));
    return s;
}

// A PESEL-shaped number with a valid check digit (birth dates of the last century).
std::string pesel(std::mt19937& rng) {
    std::string d = std::to_string(40 + rng() % 60);
    const unsigned month = 1 + rng() % 12, day = 1 + rng() % 28;
    d += (month < 10 ? "0" : "") + std::to_string(month) + (day < 10 ? "0" : "") +
         std::to_string(day) + digits(rng, 4);
    static const int W[] = {1, 3, 7, 9, 1, 3, 7, 9, 1, 3};
    int sum = 0;
    for (int i = 0; i < 10; ++i) sum += (d[i] - '0') * W[i];
    d.push_back(static_cast<char>('0' + (10 - sum % 10) % 10));
    return d;
}

std::string grouped(const std::string& d, const std::vector<int>& shape, char sep) {
    std::string out;
    std::size_t at = 0;
    for (std::size_t g = 0; g < shape.size(); ++g) {
        if (g) out.push_back(sep);
        out += d.substr(at, shape[g]);
        at += shape[g];
    }
    return out;
}

// Ordinary clinical sentences: doses, pressures, dates, results, lot and order numbers, words
// that equal name forms ("marka"), capitalised words after lower-case ones. No personal data.
struct Sentence {
    std::string text;
    bool eleven_digits = false;  // holds a lot number of eleven digits in groups
};

std::vector<Sentence> ordinary_corpus() {
    std::mt19937 rng(2026);
    const std::vector<std::string> starts = {
        "Pacjent zgłasza", "Zalecono", "W badaniu", "Kontrola za",
        "Rozpoznanie:",    "Wynik:",   "Uwagi:"};
    const std::vector<std::string> words = {
        "ból",      "w klatce",   "piersiowej",     "Metformina", "ramipril",
        "kontrolę", "Poradnia",   "Kardiologiczna", "nowa",       "marka",
        "leku",     "dieta",      "Holter",         "EKG",        "RTG",
        "Klatki",   "tydzień",    "miesiąc",        "Szpital",    "Wojewódzki",
        "oddział",  "Wewnętrzny", "Lipidogram",     "kreatynina", "HbA1c",
        "cukrzyca", "typu",       "nadciśnienie",   "Zalecenia",  "Badanie"};
    std::vector<Sentence> corpus;
    for (int n = 0; n < 4000; ++n) {
        std::string s = pick(rng, starts);
        bool eleven = false;
        const int parts = 3 + static_cast<int>(rng() % 6);
        for (int k = 0; k < parts; ++k) {
            s += ' ';
            switch (rng() % 9) {
                case 0:
                    s += std::to_string(1 + rng() % 1000) + " mg";
                    break;
                case 1:
                    s += "RR " + std::to_string(100 + rng() % 80) + "/" +
                         std::to_string(60 + rng() % 40) + " mmHg";
                    break;
                case 2:
                    s += std::to_string(1 + rng() % 28) + "." + std::to_string(1 + rng() % 12) +
                         ".20" + std::to_string(10 + rng() % 17);
                    break;
                case 3:
                    s += "LDL " + std::to_string(1 + rng() % 5) + "," + std::to_string(rng() % 10) +
                         " mmol/l";
                    break;
                case 4:
                    // Lot and order numbers, some in the shapes of a grouped PESEL.
                    eleven = true;
                    s += "nr " +
                         grouped(
                             digits(rng, 11),
                             pick(rng, std::vector<std::vector<int>>{{6, 5}, {3, 3, 3, 2}, {4, 7}}),
                             rng() % 2 ? ' ' : '-');
                    break;
                case 5:
                    s += "2026-" + std::to_string(10 + rng() % 3) + "-" +
                         std::to_string(10 + rng() % 18) + " " + digits(rng, 5);
                    break;
                default:
                    s += pick(rng, words);
            }
        }
        corpus.push_back({s + ".", eleven});
    }
    return corpus;
}

struct Planted {
    std::string text;
    std::vector<std::string> identifiers;  // what must not survive
};

// Letters with the identifiers the scrubber covers, in the shapes met in practice.
std::vector<Planted> planted_corpus() {
    std::mt19937 rng(14);
    const std::vector<std::string> firsts = {"Jan", "Anna", "Piotr", "Katarzyna", "Marek"};
    const std::vector<std::string> firsts_inflected = {"Janem", "Anną", "Piotrem", "Katarzyną",
                                                       "Markiem"};
    const std::vector<std::string> surnames = {"Kowalski", "Nowak", "Wiśniewska", "Zając",
                                               "Lewandowski"};
    const std::vector<std::string> before = {"pacjenta",        "z córką", "rozmowa z", "syn",
                                             "Skierowanie dla", "u pani",  "opiekun"};
    std::vector<Planted> corpus;
    for (int n = 0; n < 2000; ++n) {
        Planted p;
        const std::string surname = pick(rng, surnames);
        const bool inflected = rng() % 2;
        p.text = pick(rng, before) + " " +
                 (inflected ? pick(rng, firsts_inflected) : pick(rng, firsts)) + " " + surname +
                 ", ";
        p.identifiers.push_back(surname);
        const std::string number = pesel(rng);
        switch (rng() % 6) {
            case 0:
                p.text += "PESEL " + number;
                break;
            case 1:
                p.text += "PESEL: " + grouped(number, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, ' ');
                break;
            case 2:
                p.text += "nr " + grouped(number, {6, 5}, ' ');
                break;
            case 3:
                p.text += "ident. " + grouped(number, {6, 5}, '-');
                break;
            case 4:
                p.text += "(" + grouped(number, {3, 3, 3, 2}, ' ') + ")";
                break;
            default:
                p.text += "nr " + grouped(number, {2, 2, 2, 5}, ' ');
        }
        p.identifiers.push_back(number);
        p.text += " zgłasza ból.";
        corpus.push_back(std::move(p));
    }
    return corpus;
}

std::string only_digits(const std::string& s) {
    std::string d;
    for (char c : s)
        if (c >= '0' && c <= '9') d.push_back(c);
    return d;
}

void BM_over_scrubbing_of_ordinary_text(benchmark::State& state) {
    const std::vector<Sentence> corpus = ordinary_corpus();
    std::size_t chars = 0, changed = 0, changed_elsewhere = 0;
    for (auto _ : state) {
        chars = changed = changed_elsewhere = 0;
        for (const Sentence& s : corpus) {
            const std::string out = kelvora::clean_text(s.text);
            const std::size_t n = altered(s.text, out);
            chars += code_points(s.text).size();
            changed += n;
            if (!s.eleven_digits) changed_elsewhere += n;
        }
    }
    state.counters["chars"] = static_cast<double>(chars);
    state.counters["altered_chars"] = static_cast<double>(changed);
    // The same without the sentences holding an eleven-digit lot number: one in ten of those has
    // a valid PESEL check digit and cannot be told from a PESEL.
    state.counters["altered_chars_no_11_digit_groups"] = static_cast<double>(changed_elsewhere);
}
BENCHMARK(BM_over_scrubbing_of_ordinary_text)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_planted_identifiers_surviving(benchmark::State& state) {
    const std::vector<Planted> corpus = planted_corpus();
    std::size_t total = 0, surnames = 0, pesels = 0;
    for (auto _ : state) {
        total = surnames = pesels = 0;
        for (const Planted& p : corpus) {
            const std::string out = kelvora::clean_text(p.text);
            total += p.identifiers.size();
            if (out.find(p.identifiers[0]) != std::string::npos) ++surnames;
            // The letters hold no other digit: any digit left is part of the number.
            if (!only_digits(out).empty()) ++pesels;
        }
    }
    state.counters["planted"] = static_cast<double>(total);
    state.counters["surnames_left"] = static_cast<double>(surnames);
    state.counters["pesels_left"] = static_cast<double>(pesels);
}
BENCHMARK(BM_planted_identifiers_surviving)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
