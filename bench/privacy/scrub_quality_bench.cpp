// What the scrubber changes, not how fast: on ordinary clinical text without personal data, the
// characters it alters (over-scrubbing); on letters with planted names and PESEL numbers, the
// planted identifiers that survive (leaks). Both corpora come from the generators below, with a
// fixed seed, so the figures compare across versions. Reported as counters.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "privacy/utils_rodo.h"

namespace {

// Decodes UTF-8 so that altered() counts characters and not bytes: a Polish letter takes two bytes
// and would otherwise weigh double. It checks nothing and expects valid UTF-8.
std::u32string code_points(const std::string& s) {
    std::u32string out;
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        const int len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        // The first byte gives the length, and the mask keeps its payload bits: five for two
        // bytes, four for three, three for four. For "ó" (C3 B3) that leaves 3, and 3 << 6 | 0x33
        // is F3.
        char32_t cp = len == 1 ? b : b & (0x3F >> (len - 1));
        // The bound on i + k stops the reading at the end of a string cut inside a character.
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
    // Two rows replace the full table, so memory grows with the output's length only; the time
    // still grows with the product of both lengths. Column 0 stays zero in both rows, as the inner
    // loop starts at 1.
    std::vector<std::size_t> row(b.size() + 1, 0), next(b.size() + 1, 0);
    for (std::size_t i = 1; i <= a.size(); ++i) {
        for (std::size_t j = 1; j <= b.size(); ++j)
            next[j] = a[i - 1] == b[j - 1] ? row[j - 1] + 1 : std::max(row[j], next[j - 1]);
        // After the swap row holds the line just finished, which is why the result is read from
        // row and not from next. With an empty input the loop never runs and the result is 0.
        std::swap(row, next);
    }
    // Turning "Jan ma" into "*** ma" keeps three characters in order, so 6 - 3 = 3 are altered.
    // Characters that the output merely adds do not count.
    return a.size() - row[b.size()];
}

// The letters as the program scrubs them: with the patient typed in the "Pacjent" box.
std::string scrub_letter(const std::string& text) {
    // The context is built on the first call and shared by all letters. The other two benchmarks
    // call clean_text without one, so only the recall figures depend on the known patient.
    static const kelvora::ScrubContext patient =
        kelvora::ScrubContext::for_patient("Bożena", "Wiśniewska", "");
    return kelvora::clean_text(text, patient);
}

// The list must not be empty, or size() - 1 would wrap round. The result refers into the list, so
// with a temporary list it must be used within the same expression, as the callers here do. The
// standard fixes the numbers of mt19937 but not those of the distribution, so the corpora repeat
// exactly only with the same standard library.
template <typename T>
const T& pick(std::mt19937& rng, const std::vector<T>& items) {
    return items[std::uniform_int_distribution<std::size_t>(0, items.size() - 1)(rng)];
}

// The result stays a string because leading zeros matter: a number would lose them and come out
// shorter.
std::string digits(std::mt19937& rng, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s.push_back(static_cast<char>('0' + rng() % 10));
    return s;
}

// A PESEL-shaped number with a valid check digit (birth dates of the last century).
std::string pesel(std::mt19937& rng) {
    // Years run from 40 to 99 and the month is written without an offset, which in a PESEL means
    // the 1900s.
    std::string d = std::to_string(40 + rng() % 60);
    // Days stop at 28, so the date exists in each month and no calendar check is needed.
    const unsigned month = 1 + rng() % 12, day = 1 + rng() % 28;
    d += (month < 10 ? "0" : "") + std::to_string(month) + (day < 10 ? "0" : "") +
         std::to_string(day) + digits(rng, 4);
    // The weights of the PESEL check sum, one for each of the ten digits made so far: two each for
    // year, month and day, then four random ones.
    static const int W[] = {1, 3, 7, 9, 1, 3, 7, 9, 1, 3};
    int sum = 0;
    for (int i = 0; i < 10; ++i) sum += (d[i] - '0') * W[i];
    // The check digit brings the weighted sum up to a multiple of ten. For 9001010000 the sum is 9
    // + 9 + 3 = 21, so the digit is 9. The outer % 10 turns a 10 into 0 when the sum is already a
    // multiple.
    d.push_back(static_cast<char>('0' + (10 - sum % 10) % 10));
    return d;
}

// Cuts the digits into groups of the given lengths with sep between them: 90010100009 with {6, 5}
// and '-' becomes 900101-00009. The lengths must add up to the number of digits: with less the
// tail is lost, and a group starting past the end makes substr throw.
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
    // One generator feeds the whole corpus, so adding, removing or moving a draw changes all the
    // sentences after it, and the figures no longer compare with earlier ones.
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
    // What looks like a name or a phone number to a careless rule: the month and the verb
    // "maja", patrons, eponyms, labelled nine-digit numbers and three readings with their unit.
    const std::vector<std::string> decoys = {"od maja",
                                             "do maja",
                                             "w maju",
                                             "z maja",
                                             "15 maja 2024",
                                             "objawy mają charakter napadowy",
                                             "Dolegliwości nasilają się od maja",
                                             "Domowe pomiary RR: 135 142 128 mmHg",
                                             "tętno 72 80 76 /min",
                                             "Szpital im. św. Łukasza w Tarnowie",
                                             "Szpital Wojewódzki im. Jana Pawła II w Zamościu",
                                             "Szpital im. Mikołaja Kopernika",
                                             "choroba Leśniowskiego-Crohna",
                                             "Zespół Cushinga",
                                             "Poradnia Kardiologiczna Szpitala Wojewódzkiego",
                                             "Skala Glasgow",
                                             "Dr Anna"};
    const std::vector<std::string> labels = {"REGON:",   "NIP:",      "Nr zlecenia:", "nr badania",
                                             "Nr karty", "Nr karty:", "nr zlecenia"};
    std::vector<Sentence> corpus;
    for (int n = 0; n < 4000; ++n) {
        std::string s = pick(rng, starts);
        bool eleven = false;
        // Three to eight parts follow the opening words.
        const int parts = 3 + static_cast<int>(rng() % 6);
        for (int k = 0; k < parts; ++k) {
            s += ' ';
            // Eight of the ten values have a case of their own; 8 and 9 fall to the default, so
            // about one part in five is a plain word.
            switch (rng() % 10) {
                case 0:
                    s += std::to_string(1 + rng() % 1000) + " mg";
                    break;
                case 1:
                    s += "RR " + std::to_string(100 + rng() % 80) + "/" +
                         std::to_string(60 + rng() % 40) + " mmHg";
                    break;
                case 2:
                    // Day and month are not padded and the year runs from 2010 to 2026, as in
                    // 3.7.2019.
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
                    // The digits are random, check digit included, and all three shapes add up to
                    // eleven. The flag set above marks the whole sentence, so the benchmark can
                    // also count without it.
                    s += "nr " +
                         grouped(
                             digits(rng, 11),
                             pick(rng, std::vector<std::vector<int>>{{6, 5}, {3, 3, 3, 2}, {4, 7}}),
                             rng() % 2 ? ' ' : '-');
                    break;
                case 5:
                    // Month (10 to 12) and day (10 to 27) always have two digits, so no padding is
                    // needed. The five digits after the date test whether the scrubber takes date
                    // and number for one long identifier.
                    s += "2026-" + std::to_string(10 + rng() % 3) + "-" +
                         std::to_string(10 + rng() % 18) + " " + digits(rng, 5);
                    break;
                case 6:
                    s += pick(rng, decoys);
                    break;
                case 7:
                    // Nine digits are also the length of a Polish phone number; here only the
                    // label tells that it is something else.
                    s += pick(rng, labels) + " " + digits(rng, 9);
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
    // The order matters: the surname comes first and is read as identifiers[0], the PESEL second.
    // The PESEL is kept without separators, although the text may show it in groups.
    std::vector<std::string> identifiers;  // what must not survive
};

// Letters with the identifiers the scrubber covers, in the shapes met in practice.
std::vector<Planted> planted_corpus() {
    std::mt19937 rng(14);
    const std::vector<std::string> firsts = {"Jan", "Anna", "Piotr", "Katarzyna", "Marek"};
    // Only first names are inflected; the surname is planted in its basic form, so a plain search
    // for it in the output works. First name and surname are drawn apart and need not agree in
    // gender.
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
        // Six equally likely shapes of the same eleven digits: two with the PESEL label and four
        // with another lead-in or just brackets. In the last four the scrubber has only the digits
        // and their grouping to go by, not the label.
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
                // The groups split year, month and day from the last five digits.
                p.text += "nr " + grouped(number, {2, 2, 2, 5}, ' ');
        }
        p.identifiers.push_back(number);
        p.text += " zgłasza ból.";
        corpus.push_back(std::move(p));
    }
    return corpus;
}

// One personal item of a kind, and the part of it that must not survive.
struct Item {
    std::string kind;
    std::string text;
    // Must occur in text letter for letter, separators included. A part that is not there could
    // never be found in the output, and the item would count as caught whatever the scrubber did.
    std::string must_go;
};

// Letters of a few sentences, each with one planted item of every kind, in the shapes met in
// clinical correspondence. The patient of the "Pacjent" box is Bożena Wiśniewska.
std::vector<std::vector<Item>> letters_corpus() {
    // Each of the 1500 letters gets one item of each kind, so each recall figure rests on 1500
    // items.
    std::mt19937 rng(24);
    const std::vector<std::string> listed = {"Jan Kowalski", "Anna Nowak", "Piotr Zieliński",
                                             "Katarzyna Lewandowska", "Marek Wójcik"};
    const std::vector<std::string> unlisted_first = {
        "Bogumiła", "Zdzisława", "Jadwiga",  "Eugeniusz", "Bronisław",
        "Genowefa", "Leokadia",  "Czesława", "Teodor",    "Kazimiera"};
    const std::vector<std::string> surnames = {"Kamińska",      "Kowalczyk", "Szymański", "Woźniak",
                                               "Dąbrowski",     "Kozłowska", "Jankowski", "Mazurek",
                                               "Wojciechowska", "Krawczyk",  "Grabowski", "Pawlak"};
    const std::vector<std::string> roles = {"córka", "syn", "żona",      "mąż",  "opiekun",
                                            "Pani",  "Pan", "pacjentka", "wnuk", "synowa"};
    const std::vector<std::string> diminutives = {"Zbyszek", "Kasia", "Gosia",  "Jurek",
                                                  "Basia",   "Tomek", "Wojtek", "Zosia"};
    const std::vector<std::string> streets = {
        "Lipowa",        "Kwiatowa",         "Jana Pawła II",      "Słoneczna",
        "Marszałkowska", "gen. Józefa Bema", "Mikołaja Kopernika", "Polna"};
    const std::vector<std::string> towns = {"Warszawa",     "Kraków",        "Lublin",
                                            "Zielona Góra", "Bielsko-Biała", "Tarnów"};
    auto d = [&](int n) { return digits(rng, n); };
    // Two digits from 12 to 95, so an area code never starts with zero.
    auto area = [&] { return std::to_string(12 + rng() % 84); };
    std::vector<std::vector<Item>> corpus;
    for (int n = 0; n < 1500; ++n) {
        std::vector<Item> letter;
        const std::string number = pesel(rng);
        letter.push_back({"pesel", "PESEL " + number + ".", number});
        // The first digit runs from 5 to 8. The part that must go is the first six digits with
        // their separator, so a scrubber that leaves only the last three still counts as having
        // caught the number.
        const std::string mobile = std::to_string(5 + rng() % 4) + d(2);
        const std::string m2 = d(3), m3 = d(3);
        if (rng() % 2)
            letter.push_back(
                {"mobile", "tel. " + mobile + " " + m2 + " " + m3 + ".", mobile + " " + m2});
        else
            letter.push_back(
                {"mobile", "kom. +48 " + mobile + "-" + m2 + "-" + m3 + ".", mobile + "-" + m2});
        const std::string a = area(), l1 = d(3), l2 = d(2), l3 = d(2);
        // The middle of the number is what must go; an area code or last pair left behind is no
        // miss. It starts with a space as separator, and the hyphenated shapes below replace it,
        // since otherwise it would not match their text.
        std::string landline, middle = l1 + " " + l2;
        switch (rng() % 5) {
            case 0:
                landline = "(" + a + ") " + l1 + " " + l2 + " " + l3;
                break;
            case 1:
                landline = a + " " + l1 + " " + l2 + " " + l3;
                break;
            case 2:
                landline = a + " " + l1 + "-" + l2 + "-" + l3;
                middle = l1 + "-" + l2;
                break;
            case 3:
                landline = "+48 " + a + " " + l1 + " " + l2 + " " + l3;
                break;
            default:
                landline = a + "-" + l1 + "-" + l2 + "-" + l3;
                middle = l1 + "-" + l2;
        }
        letter.push_back({"landline", "Rejestracja: " + landline + ".", middle});
        // Drawn here but used further down, in the sentence with the initial. Moving the draw
        // would change the rest of the corpus.
        const std::string surname = pick(rng, surnames);
        // The part before the @ is "j.kowalski" with a number from 0 to 99. Only this part must
        // go; the domain may stay.
        std::string mail = "j.";
        for (const char c : std::string("kowalski")) mail.push_back(c);
        mail += std::to_string(rng() % 100);
        letter.push_back(
            {"email",
             "e-mail: " + mail + "@" +
                 pick(rng, std::vector<std::string>{"wp.pl", "gmail.com", "poczta.onet.pl"}) + ".",
             mail});
        const std::string street = pick(rng, streets);
        // Half of the houses have a flat number, as in 12/7. Only the street name is checked, so a
        // surviving house number does not lower the recall of addresses.
        const std::string house = std::to_string(1 + rng() % 120) +
                                  (rng() % 2 ? "/" + std::to_string(1 + rng() % 40) : "");
        letter.push_back({"address", "Adres: ul. " + street + " " + house + ",", street});
        // Only the code must go; the town after it may stay.
        const std::string code = d(2) + "-" + d(3);
        letter.push_back({"postal", code + " " + pick(rng, towns) + ".", code});
        const std::string person = pick(rng, listed);
        // Takes what follows the first space, so "Jan Kowalski" gives "Kowalski". The first name
        // may survive without counting as a miss.
        letter.push_back({"listed_name", "Skierowanie wystawił " + person + ".",
                          person.substr(person.find(' ') + 1)});
        letter.push_back(
            {"initial", "Konsultował " + std::string(1, "JAPMK"[rng() % 5]) + ". " + surname + ".",
             surname});
        const std::string dim = pick(rng, diminutives);
        letter.push_back({"diminutive", "Dzwoniła " + dim + " w sprawie wyników.", dim});
        const std::string first = pick(rng, unlisted_first);
        // This kind checks the first name after a role word and ignores the surname; the next kind
        // does the reverse, with no role word before the name.
        letter.push_back(
            {"unlisted_role",
             "Z wywiadu od " + pick(rng, roles) + " " + first + " " + pick(rng, surnames) + ".",
             first});
        const std::string first2 = pick(rng, unlisted_first), surname2 = pick(rng, surnames);
        letter.push_back(
            {"unlisted_pair", "Wypis podpisała " + first2 + " " + surname2 + ".", surname2});
        // Two forms hold both names, one the first name alone and one the surname alone, so the
        // declined forms of the name typed in the box are tested too.
        const std::string forms[] = {"Bożena Wiśniewska", "pani Bożeny", "Wiśniewskiej",
                                     "Bożenie Wiśniewskiej"};
        const std::string form = forms[rng() % 4];
        // The stem is checked, not the whole form, so that "Wiśniewskiej" cut to "Wiśniewsk" still
        // counts as left. Where the form has a surname only that is checked; "pani Bożeny" falls
        // back to "Bożen".
        letter.push_back({"patient", "Stan " + form + " stabilny.",
                          form.find("Wiśniewsk") != std::string::npos ? "Wiśniewsk" : "Bożen"});
        corpus.push_back(std::move(letter));
    }
    return corpus;
}

// Drops everything but the ASCII digits, so a number is seen whatever separators stand between its
// groups.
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
        // The counters start again in each round, so they describe one pass over the corpus
        // however many iterations are set.
        chars = changed = changed_elsewhere = 0;
        for (const Sentence& s : corpus) {
            const std::string out = kelvora::clean_text(s.text);
            // Comparing sentence by sentence keeps the quadratic cost of altered() small; one
            // comparison of the joined corpus would be far slower.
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
// One pass is enough, since the result is the counters and the corpus is the same in each round.
BENCHMARK(BM_over_scrubbing_of_ordinary_text)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_planted_identifiers_surviving(benchmark::State& state) {
    const std::vector<Planted> corpus = planted_corpus();
    std::size_t total = 0, surnames = 0, pesels = 0;
    for (auto _ : state) {
        total = surnames = pesels = 0;
        for (const Planted& p : corpus) {
            const std::string out = kelvora::clean_text(p.text);
            // Each letter adds two, a surname and a number, so "planted" is 4000 while each of the
            // two counts of survivors can reach 2000 at most.
            total += p.identifiers.size();
            // The surname counts as left only if it survives whole; a partly altered one is not
            // found.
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

// Recall per kind on the letters, in per cent: the items whose must-go part did not survive.
void BM_recall_per_kind(benchmark::State& state) {
    const auto corpus = letters_corpus();
    std::map<std::string, std::pair<std::size_t, std::size_t>> caught;  // kind: (caught, all)
    for (auto _ : state) {
        caught.clear();
        for (const auto& letter : corpus) {
            std::string text;
            // The sentences are joined into one text, so each item is scrubbed among the others,
            // as in a real letter, and not alone.
            for (const Item& item : letter) text += item.text + " ";
            const std::string out = scrub_letter(text);
            for (const Item& item : letter) {
                // The first item of a kind creates its entry with both counts at zero; the
                // references then update the map itself.
                auto& [hit, all] = caught[item.kind];
                ++all;
                // The search covers the whole letter, not just the item's own sentence. If the
                // same surname was drawn for two items, one surviving copy makes both count as
                // missed.
                if (out.find(item.must_go) == std::string::npos) ++hit;
            }
        }
    }
    // An entry exists only once an item of its kind was counted, so the divisor is never zero.
    // 1485 caught of 1500 gives 99.0.
    for (const auto& [kind, counts] : caught)
        state.counters["recall_" + kind] =
            100.0 * static_cast<double>(counts.first) / static_cast<double>(counts.second);
}
BENCHMARK(BM_recall_per_kind)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
