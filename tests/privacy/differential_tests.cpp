// The scrubber against its slow reference on random texts made of the pieces its rules look at.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "privacy/utils_rodo.h"
#include "reference_scrubber.h"

namespace kelvora {
namespace {

// Makes a failing text printable: newline, tab and the other control bytes become escapes, so 0x1f
// comes out as \x1f from its high and low four bits. Bytes from 0x80 up pass through, which keeps
// Polish letters readable.
std::string escaped(const std::string& s) {
    std::string out;
    // The loop variable has to be unsigned: as a signed char, the bytes of a Polish letter would
    // be negative and count as below 0x20.
    for (unsigned char c : s) {
        if (c == '\n')
            out += "\\n";
        else if (c == '\t')
            out += "\\t";
        else if (c < 0x20 || c == 0x7f)
            out += "\\x" + std::string(1, "0123456789abcdef"[c >> 4]) + "0123456789abcdef"[c & 15];
        else
            out.push_back(static_cast<char>(c));
    }
    return out;
}

// Draws test texts from a seeded generator. Each draw moves the shared rng_, so a new list entry
// or an extra draw changes the texts after it; a seed stands for one sequence only as long as the
// lists and the calls stay the same.
class Pieces {
  public:
    // Copies both word lists into vectors because pick() needs to index them. Neither list may be
    // empty, since pick() takes a remainder by the size.
    explicit Pieces(unsigned seed) : rng_(seed) {
        for (const std::string& n : FULL_NAMES_DB()) names_.push_back(n);
        for (std::string_view p : SAFE_PREFIXES) safe_.emplace_back(p);
    }

    // Joins 1 to 12 pieces. A separator may be empty, so two pieces can run together into one word
    // or one longer number, which puts the boundary checks of the rules to work.
    std::string text() {
        std::string s;
        const int n = 1 + static_cast<int>(rng_() % 12);
        for (int k = 0; k < n; ++k) {
            if (k) s += pick(SEPARATORS);
            s += piece();
        }
        return s;
    }

  private:
    // Returns a reference into v. Several callers pass a temporary vector, which lives only until
    // the end of the full expression, so they copy the string at once; a reference kept there
    // would dangle.
    template <typename T>
    const T& pick(const std::vector<T>& v) {
        return v[rng_() % v.size()];
    }
    std::string digits(int n) {
        std::string d;
        for (int i = 0; i < n; ++i) d.push_back(static_cast<char>('0' + rng_() % 10));
        return d;
    }
    // Ten random digits and the check digit that fits them; the first six are not made to be a
    // real date. For 4409033230 the weighted sum is 148, so the last digit is (10 - 8) % 10 = 2.
    // The outer % 10 turns a 10, from a sum that ends in 0, into the digit 0.
    std::string pesel() {
        std::string d = digits(10);
        const int w[] = {1, 3, 7, 9, 1, 3, 7, 9, 1, 3};
        int sum = 0;
        for (int k = 0; k < 10; ++k) sum += (d[k] - '0') * w[k];
        d.push_back(static_cast<char>('0' + (10 - sum % 10) % 10));
        return d;
    }
    // Writes eleven digits in groups, with a freshly drawn gap before each group but the first.
    // The sizes in each shape must add up to 11, or digits would be lost or missing.
    std::string grouped(const std::string& d) {
        // The reference's grouped() knows 6-5, 2-2-2-5 and 3-3-3-2. The shapes 4-7 and 3-3-5 are
        // near-misses, as are the double blank and the tab among the gaps below.
        static const std::vector<std::vector<int>> shapes = {
            {6, 5}, {2, 2, 2, 5}, {3, 3, 3, 2}, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
            {4, 7}, {3, 3, 5}};
        const auto& shape = pick(shapes);
        std::string out;
        std::size_t at = 0;
        for (std::size_t g = 0; g < shape.size(); ++g) {
            if (g) out += pick(std::vector<std::string>{" ", "-", " ", "  ", "\t"});
            out += d.substr(at, shape[g]);
            at += shape[g];
        }
        return out;
    }
    // On average a quarter of the words go to upper case, a quarter to lower case, and half stay
    // as they are. Only ASCII letters move, so Bożena can become BOżENA, a mixed spelling that
    // folding has to bring back to one form.
    std::string cased(std::string w) {
        switch (rng_() % 4) {
            case 0: {
                std::string u;
                for (char c : w) u.push_back(c >= 'a' && c <= 'z' ? char(c - 32) : c);
                return u;
            }
            case 1: {
                std::string l;
                for (char c : w) l.push_back(c >= 'A' && c <= 'Z' ? char(c + 32) : c);
                return l;
            }
            default:
                return w;
        }
    }
    std::string piece() {
        // One piece in three comes from new_kind_piece(). Of the other draws, 3 in 16 give a
        // listed name, and the values 11 to 15 fall to the default.
        if (rng_() % 3 == 0) return new_kind_piece();
        switch (rng_() % 16) {
            case 0:
            case 1:
            case 2:
                return cased(pick(names_));
            case 3:
                return cased(pick(safe_));
            case 4:
            case 5:
                return pick(WORDS);
            case 6:
                // Lengths 1 to 13 include 11, the one pesel_run() takes, and its neighbours 10 and
                // 12, which it leaves alone.
                return digits(1 + static_cast<int>(rng_() % 13));
            case 7:
                return grouped(rng_() % 2 ? pesel() : digits(11));
            case 8:
                return pick(std::vector<std::string>{"PESEL", "pesel", "Pesel:", "PESEL: ", ":"});
            case 9:
                return pick(std::vector<std::string>{"+48", "+48 ", "123-456-789", "600 100 200",
                                                     "+48600100200"});
            case 10:
                return pesel();
            default:
                return pick(OTHER);
        }
    }

    // The pieces of the kinds beyond the names list, and their near-misses.
    std::string new_kind_piece() {
        switch (rng_() % 12) {
            case 0:
                // In a@b..pl the empty label ends the domain before a usable ending is found, and
                // in a-b@c-d.com.pl. the last full stop stays outside the address.
                return pick(std::vector<std::string>{"jan.kowalski@wp.pl", "a@b.pl", "@", "x@y",
                                                     "a-b@c-d.com.pl.", "j.nowak", "wp.pl",
                                                     "a@b..pl", "%+_", "@wp.pl"});
            case 1:
                return pick(std::vector<std::string>{"ul.", "al.", "os.", "pl.", "Ul.", "ul", "m.",
                                                     "lok.", "m", "nad", "pod"});
            case 2:
                return pick(std::vector<std::string>{"12/4", "5", "7b", "3", "12a/2", "1/", "II",
                                                     "Maja", "Lipowa", "Zielona", "Góra"});
            case 3:
                return digits(2) + "-" + digits(3);
            case 4:
                return pick(std::vector<std::string>{"(22)", "(02)", "22", "81", "+48 22", "123",
                                                     "45", "67", "+4822", "(22)123"});
            case 5:
                return cased(pick(ROLES));
            case 6:
                return pick(SURNAMES);
            case 7:
                return pick(std::vector<std::string>{"Bogumiła", "Genowefa", "Teodor", "Kasia",
                                                     "Zbyszkiem", "Jurek", "Doktor", "Szpital",
                                                     "Poradni", "Pesel", "Ab", "Ło"});
            case 8:
                return pick(std::vector<std::string>{"J.", "K.", "Ł.", "j.", "S.A.", "J", "A."});
            case 9:
                return pick(std::vector<std::string>{"REGON:", "NIP", "Nr zlecenia:", "nr",
                                                     "badania", "mmHg", "mm", "%", "/min", "kg",
                                                     "135 142 128", "600100200"});
            case 10:
                // The reference's month_or_verb() accepts only a capital M followed by small
                // letters as a name, so both sides of that choice turn up here.
                return pick(
                    std::vector<std::string>{"maja", "mają", "MAJA", "Maja", "Mają", "maju", "od"});
            default:
                return pick(std::vector<std::string>{"im.", "św.", "bł.", "gen.", "ks.", "im",
                                                     "Jana", "Pawła", "Łukasza", "prof."});
        }
    }

    inline static const std::vector<std::string> ROLES = {
        "córka", "syn", "Pani", "pan", "mężem", "opiekunka", "pacjentka", "wnuk", "synowa"};
    inline static const std::vector<std::string> SURNAMES = {
        "Kamińska",     "Kowalczyk",      "Mickiewicz",
        "Pawlak",       "Brak",           "Lekarska",
        "Wiśniewskiej", "Kowalska-Nowak", "Leśniowskiego-Crohna",
        "Wojewódzki",   "Mazurek",        "Bożena"};

    inline static const std::vector<std::string> SEPARATORS = {
        " ", " ", " ", "", "  ", "\n", "\t", ", ", ",", "-", "\xc2\xa0", ": ", ". "};
    inline static const std::vector<std::string> WORDS = {
        "z",      "ból",    "córką",     "Kowalski",   "Nowak", "Kowalską",
        "Żak",    "ŁUKASZ", "Ąbc",       "leku",       "synem", "pacjenta",
        "Holter", "EKG",    "Zalecenia", "Wiśniewska", "x"};
    // A lone \xc5 or \xff is not valid UTF-8, so the two scrubbers have to agree on broken bytes
    // as well. The bracketed entries bring in text that looks already scrubbed.
    inline static const std::vector<std::string> OTHER = {",",
                                                          ".",
                                                          "-",
                                                          "_",
                                                          "(",
                                                          ")",
                                                          "[TEL]",
                                                          "[DANE_OSOBOWE]",
                                                          "é",
                                                          "Jané",
                                                          "\xff",
                                                          "\xc5",
                                                          "\xe2\x80\xa8",
                                                          "5",
                                                          "a1",
                                                          "Janek",
                                                          "/",
                                                          "\r\n"};

    std::mt19937 rng_;
    std::vector<std::string> names_, safe_;
};

TEST(ScrubberDifferential, AgreesWithTheReferenceOnRandomTexts) {
    // The fixed seed makes each run walk through the same texts, so a failure can be repeated.
    Pieces pieces(20261221);
    // Every third text is scrubbed with a patient in the box, once in a while one whose name is
    // also on the list.
    const ScrubContext patients[] = {
        ScrubContext{}, ScrubContext{},
        ScrubContext::for_patient("Bożena", "Wiśniewska", "57031512345"),
        ScrubContext::for_patient("Jan", "Kowalski", "123-456-789-01")};
    // One text can fail both checks below, so the loop ends after five or six reports instead of
    // flooding the log.
    int failures = 0;
    for (int n = 0; n < 20000 && failures < 5; ++n) {
        const std::string text = pieces.text();
        // The context changes with each text: n % 4 gives an empty one for 0 and 1 and a patient
        // for 2 and 3.
        const ScrubContext& who = patients[n % 4];
        const std::string real = clean_text(text, who);
        const std::string reference = testing::reference_clean_text(text, who);
        if (real != reference) {
            ++failures;
            ADD_FAILURE() << "input:     " << escaped(text) << "\nscrubber:  " << escaped(real)
                          << "\nreference: " << escaped(reference);
        }
        // Scrubbing a scrubbed text changes nothing.
        const std::string again = clean_text(real, who);
        // This check needs no reference, so it can also find a fault that both scrubbers share.
        if (again != real) {
            ++failures;
            ADD_FAILURE() << "input:     " << escaped(text) << "\nonce:      " << escaped(real)
                          << "\ntwice:     " << escaped(again);
        }
    }
}

// The reference must itself catch what the rules say; a reference that changes nothing would
// agree with a scrubber that changes nothing.
TEST(ScrubberDifferential, ReferenceFollowsTheRules) {
    const std::string P(TOKEN_PERSONAL);
    // 12345678901 has the weighted sum 217 and would need the last digit 3. Written as single
    // digits behind a label, it therefore misses the full match and falls to the 15-character
    // window, which ends after the 8 and leaves 9 0 1 in the text.
    const struct {
        std::string in, out;
    } cases[] = {
        {"pacjenta Jan Kowalski", P},
        {"Pacjent Jan Kowalski", "Pacjent " + P},
        {"Anna  Pacjentka", "Anna Pacjentka"},
        {"nowa marka Holter", P + " Holter"},
        {"nr 690102-19462.", "nr " + std::string(TOKEN_PESEL) + "."},
        {"PESEL: 4 4 0 9 0 3 3 2 3 0 2", std::string(TOKEN_PESEL_LABELLED)},
        {"PESEL 1 2 3 4 5 6 7 8 9 0 1", std::string(TOKEN_PESEL_LABELLED) + " 9 0 1"},
        {"tel. +48 600 100 200", "tel. " + std::string(TOKEN_PHONE)},
        {"12345678901", std::string(TOKEN_PESEL)},
        {"jan.kowalski@wp.pl", std::string(TOKEN_EMAIL)},
        {"ul. Lipowa 12/4, 00-950 Warszawa",
         std::string(TOKEN_ADDRESS) + ", " + std::string(TOKEN_ADDRESS)},
        {"(22) 123 45 67", std::string(TOKEN_PHONE)},
        {"REGON: 600100200, RR 135 142 128 mmHg", "REGON: 600100200, RR 135 142 128 mmHg"},
        {"córka Bogumiła Kamińska, J. Kowalski", "córka " + P + ", " + P},
        {"od maja, Szpital im. św. Łukasza w Tarnowie",
         "od maja, Szpital im. św. Łukasza w Tarnowie"},
    };
    for (const auto& c : cases) EXPECT_EQ(testing::reference_clean_text(c.in), c.out) << c.in;
    const ScrubContext who = ScrubContext::for_patient("Bożena", "Wiśniewska", "57031512345");
    // The number 57031512345 has the weighted sum 109 and would need the check digit 1, so
    // grouped() passes it over; here it is caught only because it is the patient's own.
    EXPECT_EQ(testing::reference_clean_text("pani Bożeny, 570315 12345", who),
              "pani " + P + ", " + std::string(TOKEN_PESEL));
}

}  // namespace
}  // namespace kelvora
