// From OCR words to identifier spans and back to the words: the text map, the alignment with
// the scrubber's output, the image rules and the column headings.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "privacy/utils_rodo.h"
#include "redaction/spans.h"

namespace kelvora::redaction {
namespace {

std::vector<OcrWord> words_on_lines(const std::vector<std::vector<std::string>>& lines) {
    std::vector<OcrWord> words;
    for (std::size_t l = 0; l < lines.size(); ++l) {
        int x = 0;
        for (const std::string& t : lines[l]) {
            words.push_back(
                {t, QRect(x, static_cast<int>(l) * 30, 10 * static_cast<int>(t.size()), 20), 90,
                 static_cast<int>(l)});
            x += 10 * static_cast<int>(t.size()) + 10;
        }
    }
    return words;
}

TEST(WordText, EveryByteLeadsBackToItsWord) {
    const auto words = words_on_lines({{"Jan", "Kowalski"}, {"ul.", "Długa", "5"}});
    const WordText text = build_word_text(words);
    EXPECT_EQ(text.text, "Jan Kowalski\nul. Długa 5");
    ASSERT_EQ(text.word_at.size(), text.text.size());

    struct Case {
        const char* piece;  // the span, as a substring found in the text
        std::vector<int> words;
    };
    const std::vector<Case> cases = {
        {"Jan", {0}},
        {"an Kow", {0, 1}},         // part of a word takes the whole word
        {"Kowalski\nul.", {1, 2}},  // over a line break
        {" ", {}},                  // a separator alone
        {"Długa 5", {3, 4}},        // Polish letters take their word's bytes
        {"Jan Kowalski\nul. Długa 5", {0, 1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        const std::size_t at = text.text.find(c.piece);
        ASSERT_NE(at, std::string::npos) << c.piece;
        const Span span{at, at + std::string_view(c.piece).size(), "X"};
        EXPECT_EQ(words_of_span(text, span), c.words) << c.piece;
    }
    // A span past the end is cut at the end.
    EXPECT_EQ(words_of_span(text, {text.text.size() - 1, text.text.size() + 9, "X"}),
              std::vector<int>{4});
}

std::vector<std::pair<std::string, std::string>> pieces(std::string_view input,
                                                        const std::vector<Span>& spans) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const Span& s : spans)
        out.emplace_back(std::string(input.substr(s.begin, s.end - s.begin)), s.kind);
    return out;
}

using Pieces = std::vector<std::pair<std::string, std::string>>;

TEST(ScrubberAlignment, ReplacedSpansAreFoundForAnyTokens) {
    struct Case {
        const char* input;
        const char* output;
        Pieces expected;
    };
    const std::vector<Case> cases = {
        {"nic tu nie ma", "nic tu nie ma", {}},
        {"nr 85010112345 z", "nr [USUNIĘTO_PESEL] z", {{"85010112345", "PESEL"}}},
        // The label belongs to the token; only the number is the identifier.
        {"pesel 123456 789 01 ok", "PESEL: [USUNIĘTO_PESEL] ok", {{"123456 789 01", "PESEL"}}},
        {"PESEL: 85010112345", "PESEL: [USUNIĘTO_PESEL]", {{"85010112345", "PESEL"}}},
        // Two tokens one blank apart: the blank inside the name is not the one between them.
        {"Jan Kowalski 600 100 200",
         "[DANE_OSOBOWE] [TEL]",
         {{"Jan Kowalski", "DANE_OSOBOWE"}, {"600 100 200", "TEL"}}},
        {"tel. +48 600-100-200, Anna Nowak.",
         "tel. [TEL], [DANE_OSOBOWE].",
         {{"+48 600-100-200", "TEL"}, {"Anna Nowak", "DANE_OSOBOWE"}}},
        // Blank runs may shrink; line breaks inside a name go with it.
        {"Anna   Pacjentka\nJan\nKowalski",
         "Anna Pacjentka\n[DANE_OSOBOWE]",
         {{"Jan\nKowalski", "DANE_OSOBOWE"}}},
        // A kind the scrubber adds later is taken by its name.
        {"pisz: jan@example.pl teraz", "pisz: [EMAIL] teraz", {{"jan@example.pl", "EMAIL"}}},
        {"ul. Długa 5, 00-950 Warszawa",
         "[USUNIĘTO_ADRES]",
         {{"ul. Długa 5, 00-950 Warszawa", "ADRES"}}},
        // A token that stood in the input replaced nothing.
        {"[TEL] 600100200", "[TEL] [TEL]", {{"600100200", "TEL"}}},
        {"Jan Kowalski", "[DANE_OSOBOWE]", {{"Jan Kowalski", "DANE_OSOBOWE"}}},
        {"a\xff Jan Kowalski", "a\xff [DANE_OSOBOWE]", {{"Jan Kowalski", "DANE_OSOBOWE"}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pieces(c.input, align_scrubbed(c.input, c.output)), c.expected) << c.input;
    }
}

TEST(ScrubberAlignment, AnOutputItCannotExplainStillGivesTheChangedPlaces) {
    // Not a token-for-span scrubber: the rough alignment still marks what changed.
    const std::string input = "Jan Kowalski dzwonił";
    const auto spans = align_scrubbed(input, "[DANE_OSOBOWE] DZWONIŁ");
    ASSERT_FALSE(spans.empty());
    EXPECT_EQ(spans.front().begin, 0u);
}

TEST(ScrubberSpanFinder, FindsWhatTheScrubberReplaces) {
    const std::string text = "Pacjent: Jan Kowalski  PESEL: 85010112345\ntel. 600 100 200";
    const ScrubberSpanFinder finder;
    const Pieces found = pieces(text, finder.find(text));
    // Whatever the scrubber's version, each identifier lies inside one span.
    for (const char* identifier : {"Jan Kowalski", "85010112345", "600 100 200"}) {
        bool inside = false;
        for (const auto& [piece, kind] : found)
            inside |= piece.find(identifier) != std::string::npos;
        EXPECT_TRUE(inside) << identifier;
    }
    // A different scrubber gives its own spans.
    const ScrubberSpanFinder custom([](std::string_view t) {
        std::string s(t);
        const auto at = s.find("Kowalski");
        if (at != std::string::npos) s.replace(at, 8, "[NAZWISKO]");
        return s;
    });
    EXPECT_EQ(pieces(text, custom.find(text)), (Pieces{{"Kowalski", "NAZWISKO"}}));
}

TEST(ScrubberSpanFinder, LongTextsKeepEveryIdentifier) {
    // Far more identifiers than one search takes at once: the text goes in pieces of lines.
    std::string text;
    for (int k = 0; k < 400; ++k)
        text += "Pacjent: Jan Kowalski  PESEL: 85010112345  tel. 600 100 200  wynik " +
                std::to_string(k) + "\n";
    const std::string_view all(text);
    int names = 0, pesels = 0, phones = 0;
    for (const Span& span : ScrubberSpanFinder().find(text)) {
        const std::string_view piece = all.substr(span.begin, span.end - span.begin);
        names += piece.find("Jan Kowalski") != std::string_view::npos;
        pesels += piece == "85010112345";
        phones += piece.find("600 100 200") != std::string_view::npos;
        EXPECT_EQ(piece.find("wynik"), std::string_view::npos) << piece;
    }
    EXPECT_EQ(names, 400);
    EXPECT_EQ(pesels, 400);
    EXPECT_EQ(phones, 400);
}

TEST(ImageTextRules, FindWhatImagesCarry) {
    struct Case {
        const char* text;
        Pieces expected;
    };
    const std::vector<Case> cases = {
        {"kontakt: jan.kowalski@poczta.pl.", {{"jan.kowalski@poczta.pl.", "EMAIL"}}},
        {"e-mail: jan.kowalski(at)poczta", {{"jan.kowalski(at)poczta", "EMAIL"}}},
        {"pisz na jan.kowalski©poczta.pl", {{"jan.kowalski©poczta.pl", "EMAIL"}}},
        {"adres jan.kowalski© poczta.pl", {{"jan.kowalski© poczta.pl", "EMAIL"}}},
        {"pisz na anna.nowakQonet.pl lub", {{"anna.nowakQonet.pl", "EMAIL"}}},
        {"pisz na anna.nowakQ© gmail.com", {{"anna.nowakQ© gmail.com", "EMAIL"}}},
        {"e-mail: barbara.malinowskaf gmail.com tel.",
         {{"barbara.malinowskaf gmail.com", "EMAIL"}}},
        // Dates of birth after their labels, in one word or three.
        {"ur. 12.01.1985 r.", {{"12.01.1985", "DATA_UR"}}},
        {"Data urodzenia: 3 marca 1950", {{"3 marca 1950", "DATA_UR"}}},
        {"urodzona 1950-03-03", {{"1950-03-03", "DATA_UR"}}},
        // The date a PESEL encodes, wherever it stands; PESEL of the 2000s.
        {"PESEL 85010112345\nWizyta 02.01.2027, urodzony dnia 01.01.1985",
         {{"85010112345", "PESEL"}, {"01.01.1985", "DATA_UR"}}},
        {"02270803624 ... 08.07.2002", {{"02270803624", "PESEL"}, {"08.07.2002", "DATA_UR"}}},
        // Next to a PESEL, even when OCR misread its check digit.
        {"Kowalski 85010112346 17.03.1985", {{"85010112346", "PESEL"}, {"17.03.1985", "DATA_UR"}}},
        // Digits one per box, in single words or in one word with bars.
        {"PESEL 8 5 0 1 0 1 1 2 3 4 5", {{"8 5 0 1 0 1 1 2 3 4 5", "PESEL"}}},
        {"PESEL |8|5|0|1|0|1|1|2|3|4|5|", {{"|8|5|0|1|0|1|1|2|3|4|5|", "PESEL"}}},
        {"tel 6 0 0 1 0 0 2 0 0", {{"6 0 0 1 0 0 2 0 0", "TEL"}}},
        // Box edges read as brackets, bars and letters.
        {"ZLA - PESEL: [8]8][0]1][0][5|1|6[8[1[2|", {{"[8]8][0]1][0][5|1|6[8[1[2|", "PESEL"}}},
        {"PESEL: [7 [4]0 [A ]1 [o [6 [5 [7 [o [o]",
         {{"[7 [4]0 [A ]1 [o [6 [5 [7 [o [o]", "PESEL"}}},
        // After the word PESEL whatever OCR made of the number.
        {"PESEL 8501O1I2345", {{"8501O1I2345", "PESEL"}}},
        // A PESEL broken by a blank or a line, and O read for 0.
        {"nr 850101\n12345 dalej", {{"850101\n12345", "PESEL"}}},
        {"nr 85O1O112345", {{"85O1O112345", "PESEL"}}},
        {"PESEL:85010112345", {{"PESEL:85010112345", "PESEL"}}},
        // Phones in groups.
        {"tel. (22) 123 45 67", {{"(22) 123 45 67", "TEL"}}},
        {"+48 600 100 200", {{"+48 600 100 200", "TEL"}}},
        // Addresses: street with numbers, postal code with the town, after a label.
        {"ul. Jana Pawła II 12/3, 00-950 Warszawa",
         {{"ul. Jana Pawła II 12/3,", "ADRES"}, {"00-950 Warszawa", "ADRES"}}},
        {"al. 3 Maja 5 m. 7", {{"al. 3 Maja 5 m. 7", "ADRES"}}},
        {"Adres: Leśna 4 Kraków", {{"Leśna 4 Kraków", "ADRES"}}},
        // Names after a label, also in capitals; a title after "Pani" is not a name.
        {"Pacjent: Zbyszko Bogdaniec", {{"Zbyszko Bogdaniec", "DANE_OSOBOWE"}}},
        {"Nazwisko: NOWAK-JEZIORAŃSKA", {{"NOWAK-JEZIORAŃSKA", "DANE_OSOBOWE"}}},
        {"Pacjentka: Żaklina Ślęzak PESEL:", {{"Żaklina Ślęzak", "DANE_OSOBOWE"}}},
        {"Szanowna Pani Doktor", {}},
    };
    const ImageTextRules rules;
    for (const Case& c : cases) {
        Pieces found = pieces(c.text, rules.find(c.text));
        // Rules may overlap (a PESEL found by two of them): each expected piece once is enough.
        std::sort(found.begin(), found.end());
        found.erase(std::unique(found.begin(), found.end()), found.end());
        Pieces expected = c.expected;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(found, expected) << c.text;
    }
}

TEST(ImageTextRules, LeaveTheClinicsNumbersAndTheMedicineAlone) {
    const char* const decoys[] = {
        "Data wizyty: 02.01.2027",
        "Glukoza 98 mg/dl (70 - 99), HbA1c 6,1 %",
        "Metformina 500 mg 2 x 1, Ramipril 5 mg",
        "Rozpoznanie: E11.9 I10 J45.0",
        "REGON 123456785 NIP 526-104-08-28 NPWZ 1234567",
        "Lekarz: lek. Adam Nowak, NPWZ 1234567",  // the doctor is the scrubber's to judge
        "Skierowanie z dnia 12.12.2026",
        "RR 135/85 mmHg, tętno 72/min, masa 81,5 kg",
    };
    const ImageTextRules rules;
    for (const char* text : decoys) EXPECT_EQ(pieces(text, rules.find(text)), Pieces{}) << text;
}

// A list's cells as OCR words: text, left edge, top (rows 20 px apart).
using Cells = std::vector<std::tuple<std::string, int, int>>;

std::vector<OcrWord> words_of(const Cells& cells) {
    std::vector<OcrWord> words;
    for (const auto& [t, x, y] : cells)
        words.push_back({t, QRect(x, y, 8 * static_cast<int>(t.size()), 12), 90, y / 20});
    return words;
}

// The words the column rules mark, with their kinds, in text order.
Pieces column_marks(const Cells& cells) {
    const std::vector<OcrWord> words = words_of(cells);
    Pieces marked;
    for (const WordMark& m : column_rules(words)) marked.emplace_back(words[m.word].text, m.kind);
    std::sort(marked.begin(), marked.end());
    return marked;
}

TEST(ColumnRules, CellsBelowIdentifierHeadingsAreMarked) {
    // A patient list: headings, then rows whose cells stand below them.
    EXPECT_EQ(
        column_marks({{"Lp.", 0, 0},
                      {"Nazwisko", 40, 0},
                      {"PESEL", 200, 0},
                      {"Data", 320, 0},
                      {"ur.", 360, 0},
                      {"Data", 440, 0},
                      {"wizyty", 480, 0},
                      {"1.", 0, 20},
                      {"Zagłoba", 40, 20},
                      {"85010112346", 200, 20},
                      {"17.03.1985", 320, 20},
                      {"02.01.2027", 440, 20}}),
        (Pieces{{"17.03.1985", "DATA_UR"}, {"85010112346", "PESEL"}, {"Zagłoba", "DANE_OSOBOWE"}}));

    // The row numbers beside a name column are no names, even when "Lp." and the name heading
    // stand so close that they read as one heading.
    EXPECT_EQ(column_marks({{"Lp.", 0, 0},
                            {"Nazwisko", 30, 0},
                            {"Telefon", 200, 0},
                            {"1.", 0, 20},
                            {"Zagłoba", 30, 20},
                            {"512345678", 200, 20}}),
              (Pieces{{"512345678", "TEL"}, {"Zagłoba", "DANE_OSOBOWE"}}));

    // A line with numbers is no heading: "PESEL: 85010112345" names no column.
    std::vector<OcrWord> line = {{"Pacjent:", QRect(0, 0, 60, 12), 90, 0},
                                 {"PESEL:", QRect(200, 0, 50, 12), 90, 0},
                                 {"85010112345", QRect(260, 0, 90, 12), 90, 0},
                                 {"Glukoza", QRect(200, 20, 60, 12), 90, 1},
                                 {"98,5", QRect(260, 20, 30, 12), 90, 1}};
    EXPECT_TRUE(column_rules(line).empty());
}

TEST(Pesel, CheckDigitAndDateDecideValidity) {
    struct Case {
        const char* digits;
        bool valid;
    };
    const std::vector<Case> cases = {
        {"44051401359", true}, {"44051401358", false}, {"02270803624", true},
        {"4405140135", false}, {"4405140135a", false}, {"44151401359", false},
    };
    for (const Case& c : cases) EXPECT_EQ(valid_pesel(c.digits), c.valid) << c.digits;
}

}  // namespace
}  // namespace kelvora::redaction
