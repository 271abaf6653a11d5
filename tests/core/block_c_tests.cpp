// Vaccination advice and the block C line.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/block_c.h"
#include "core/clinical_rules.h"

namespace kelvora {
namespace {

// Runs small JSON records through the clinical criteria, the vaccination logic and the block C
// generator, and checks the text that comes out. The criteria are computed from the parsed record
// first, because both later steps take them, and the vaccination list is itself an input of the
// line. The finished line is split back into names and values, so order and content can be checked
// separately. The tests share no state: each case builds its own record.
Record rec(const char* json) { return Json::parse(json); }

// The list alternates vaccine name and schedule, so the even positions hold the names: 12 entries
// give the names at 0, 2, 4, 6, 8 and 10. Empty slots are kept as empty strings, which lets the
// expected lists check position as well as content.
std::vector<std::string> names(const VaccinationList& v) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < v.size(); i += 2) out.push_back(v[i].second);
    return out;
}

// Slots are packed from the front, so a vaccine has no fixed slot: Pneumokoki is second at age 65,
// behind Grypa, but first for the smoker of 16. Unused slots stay empty at the end. The rows also
// cover an age given as text, a fractional age and no age at all, which leaves all six slots
// empty.
TEST(Vaccinations, CandidatesFillSlotsInRuleOrder) {
    const struct {
        const char* name;
        const char* record;
        std::vector<std::string> expected;
    } cases[] = {
        {"age 45", R"({"wiek": 45})", {"Grypa", "Tężec/Błonica/Krztusiec", "COVID-19", "", "", ""}},
        {"age 65",
         R"({"wiek": "65"})",
         {"Grypa", "Pneumokoki", "Półpasiec", "Tężec/Błonica/Krztusiec", "RSV", "COVID-19"}},
        {"age 16 smoker",
         R"({"wiek": 16, "kbz_styl_papierosy": true})",
         {"Pneumokoki", "", "", "", "", ""}},
        {"diabetic 30",
         R"({"wiek": 30, "cukrzyca": true})",
         {"Grypa", "Pneumokoki", "Tężec/Błonica/Krztusiec", "COVID-19", "", ""}},
        {"age 50",
         R"({"wiek": 50.9})",
         {"Grypa", "Półpasiec", "Tężec/Błonica/Krztusiec", "COVID-19", "", ""}},
        {"age missing", "{}", {"", "", "", "", "", ""}},
    };
    for (const auto& c : cases) {
        const Record r = rec(c.record);
        const VaccinationList v = local_vaccination_logic(r, get_clinical_criteria(r, ""));
        // This must stop the test on failure, because the loop below indexes up to v[11].
        ASSERT_EQ(v.size(), 12u) << c.name;
        EXPECT_EQ(names(v), c.expected) << c.name;
        // Slot i takes the entries 2i and 2i + 1, while the field names count from 1: i = 5 checks
        // v[10] as szczepienie6 and v[11] as schemat_szczepienia6.
        for (std::size_t i = 0; i < 6; ++i) {
            EXPECT_EQ(v[2 * i].first, "szczepienie" + std::to_string(i + 1));
            EXPECT_EQ(v[2 * i + 1].first, "schemat_szczepienia" + std::to_string(i + 1));
            // A schedule is present exactly when its vaccine is, so neither half of a slot may be
            // filled alone.
            EXPECT_EQ(v[2 * i + 1].second.empty(), v[2 * i].second.empty()) << c.name;
        }
    }
    const Record r = rec(R"({"wiek": 65})");
    const VaccinationList v = local_vaccination_logic(r, get_clinical_criteria(r, ""));
    // Pneumokoki is in the second slot at this age, so its schedule is at 2 * 1 + 1 = 3; RSV is in
    // the fifth, which puts its schedule at 9.
    EXPECT_EQ(v[3].second, "Schemat 1+1 (PCV13 + PPSV23)");
    EXPECT_EQ(v[9].second, "1 dawka (sezonowo)");
}

// The vector keeps order and repeated names, the map keeps only the last value of a name. Counts
// and positions must therefore be checked on names.
struct Line {
    std::vector<std::string> names;
    std::map<std::string, std::string> values;
};

// Splits at every bar and knows no escaping, so a bar left inside a value shows up as an extra
// name. Only the first colon of a pair separates, so "uwagi:Rozpoznania ICD-10: I10" keeps its
// second colon in the value.
Line parse_line(const std::string& line) {
    Line out;
    std::size_t start = 0;
    // The end position is included so that a bar at the very end still yields a last, empty name:
    // for "a:1|" the second round starts at 4, which is the size. After the last pair start
    // becomes size + 1 and the loop ends.
    while (start <= line.size()) {
        std::size_t bar = line.find('|', start);
        if (bar == std::string::npos) bar = line.size();
        const std::string pair = line.substr(start, bar - start);
        const std::size_t colon = pair.find(':');
        out.names.push_back(pair.substr(0, colon));
        out.values[pair.substr(0, colon)] =
            colon == std::string::npos ? "" : pair.substr(colon + 1);
        start = bar + 1;
    }
    return out;
}

// The same criteria go to the vaccination list and to the line, so the two can't disagree about
// the patient. ryzyko2 and ryzyko3 are fixed here; the defaults stand for no interview, no score,
// no remarks and no ryzyko1.
Line block_c(const char* record_json, const char* interview = "", double score = 0.0,
             const char* epicrisis = "", const char* ryzyko1 = "") {
    const Record r = rec(record_json);
    const Json crit = get_clinical_criteria(r, interview);
    const std::string line =
        local_generate_block_c(r, crit, score, "niskie", "umiarkowane", ryzyko1,
                               local_vaccination_logic(r, crit), epicrisis);
    // Checked on each call, so every record and remark in the tables below also proves that the
    // output stays on one line.
    EXPECT_EQ(line.find('\n'), std::string::npos);
    return parse_line(line);
}

// The 64 elements are 35 checks, 17 named fields and 12 vaccination entries, at indexes 0 to 34,
// 35 to 51 and 52 to 63.
TEST(BlockC, HasSixtyFourElementsInOrder) {
    Line l = block_c(R"({"wiek": 45})");
    ASSERT_EQ(l.names.size(), 64u);
    for (int i = 1; i <= 35; ++i)
        EXPECT_EQ(l.names[static_cast<std::size_t>(i - 1)], "check" + std::to_string(i));
    const std::vector<std::string> tail(l.names.begin() + 35, l.names.begin() + 52);
    EXPECT_EQ(tail,
              (std::vector<std::string>{"Lp", "ryzyko1", "score", "ryzyko2", "ryzyko3", "termin1",
                                        "termin2", "termin3", "termin4", "termin5", "sposob",
                                        "aktywnosc", "inne", "inne2", "inne3", "inne4", "uwagi"}));
    EXPECT_EQ(l.names[52], "szczepienie1");
    EXPECT_EQ(l.names[63], "schemat_szczepienia6");
    EXPECT_EQ(l.values["sposob"], "Zalecana dieta śródziemnomorska; ograniczenie soli.");
    EXPECT_EQ(l.values["aktywnosc"], "Wskazany wysiłek fizyczny 5x w tygodniu 30 min.");
    EXPECT_EQ(l.values["ryzyko2"], "niskie");
    EXPECT_EQ(l.values["ryzyko3"], "umiarkowane");
    for (const char* fixed_true : {"check22", "check26", "check28"})
        EXPECT_EQ(l.values[fixed_true], "true");
    for (const char* never : {"check19", "check27", "check35"}) EXPECT_EQ(l.values[never], "false");
}

// Many rows sit on either side of a limit: pulse 80 and 81, dbp 89 and 90, check17 for a woman of
// 50 and of 52. Others fix how values are carried over: the text "TAK" comes out as "tak", not
// "true", and an lpa of "55" as "55.0".
TEST(BlockC, CheckFieldsFollowTheRecord) {
    const struct {
        const char* name;
        const char* record;
        const char* interview;
        // Only the fields listed in a row are compared; a change to any other field goes unnoticed
        // here.
        std::map<std::string, std::string> expected;
    } cases[] = {
        {"woman 52",
         R"({"wiek": 52, "plec": "K"})",
         "",
         {{"check31", "true"},
          {"check32", "true"},
          {"check17", "true"},
          {"check18", "false"},
          {"termin1", "Wg kalendarza (Cytologia)"},
          {"termin2", "Wg kalendarza (Mammo)"},
          {"termin3", "Corocznie (FOBT)"},
          {"termin4", "Co 10 lat (Przesiew)"},
          {"termin5", ""}}},
        {"woman 50 not over 50", R"({"wiek": 50, "plec": "K"})", "", {{"check17", "false"}}},
        {"man 45 bowel family",
         R"({"wiek": 45, "plec": "M", "kbz_obc_rodz_jelito": true})",
         "",
         {{"check34", "true"},
          {"termin4", "Wskazana (Obciążenie: rak jelita)"},
          {"check33", "false"},
          {"check17", "true"},
          {"check18", "true"},
          {"check16", "true"}}},
        {"man 39 bowel family",
         R"({"wiek": 39, "kbz_obc_rodz_jelito": true})",
         "",
         {{"check34", "false"}, {"termin4", ""}}},
        {"empty sex",
         R"({"wiek": 60, "plec": ""})",
         "",
         {{"check17", "false"},
          {"check18", "false"},
          {"check31", "false"},
          {"check32", "false"},
          {"termin1", ""}}},
        {"pressure by code",
         R"j({"rozpoznania_icd10": "i11 (Nadciśnienie z sercem)"})j",
         "",
         {{"check6", "true"}}},
        {"pressure by dbp", R"({"dbp": "90"})", "", {{"check6", "true"}}},
        {"pressure normal", R"({"sbp": 139, "dbp": 89})", "", {{"check6", "false"}}},
        {"pulse", R"({"tetno": 81})", "", {{"check7", "true"}}},
        {"pulse 80", R"({"tetno": 80})", "", {{"check7", "false"}}},
        {"glucose",
         R"({"glukoza": 126})",
         "",
         {{"check9", "true"}, {"check29", "true"}, {"check30", "true"}}},
        {"E10", R"({"rozpoznania_icd10": "E10"})", "", {{"check9", "true"}}},
        {"lipids by LDL", R"({"ldl": 115})", "", {{"check10", "true"}}},
        {"lipids by code", R"({"rozpoznania_icd10": "E78.5"})", "", {{"check10", "true"}}},
        {"null diagnoses",
         R"({"rozpoznania_icd10": null})",
         "",
         {{"check6", "false"}, {"uwagi", ""}}},
        {"ckd", R"({"egfr": 45})", "", {{"check11", "true"}}},
        {"social 3 letters", R"({"kbz_socjalne_tekst": "żal"})", "", {{"check14", "true"}}},
        {"social 2 letters", R"({"kbz_socjalne_tekst": "ok"})", "", {{"check14", "false"}}},
        {"smoker",
         R"({"kbz_styl_papierosy": true})",
         "",
         {{"check1", "true"}, {"check23", "true"}}},
        {"smoker as text",
         R"({"palenie_wywiad_nlp": "TAK"})",
         "",
         {{"check1", "tak"}, {"check23", "tak"}}},
        {"alcohol",
         R"({"alkohol_wywiad_nlp": true})",
         "",
         {{"check2", "true"}, {"check24", "true"}}},
        {"diet advice", R"({"kbz_styl_dieta_zla": true})", "", {{"check25", "true"}}},
        {"weight advice", R"({"bmi": 27})", "", {{"check5", "true"}, {"check25", "true"}}},
        {"cvd", R"({"_raw_icd_for_logic": "I25"})", "", {{"check8", "true"}}},
        {"family cvd", "{}", "matka - udar", {{"check15", "true"}}},
        {"depression memory",
         R"({"kbz_zdrowie_depresja": 1, "kbz_zdrowie_pamiec": "tak"})",
         "",
         {{"check12", "true"}, {"check13", "true"}}},
        {"Lp(a)", R"({"lpa": "55"})", "", {{"check20", "true"}, {"Lp", "55.0"}}},
        {"no Lp(a)", "{}", "", {{"check20", "false"}, {"Lp", ""}}},
    };
    for (const auto& c : cases) {
        Line l = block_c(c.record, c.interview);
        for (const auto& [field, value] : c.expected)
            EXPECT_EQ(l.values[field], value) << c.name << " " << field;
    }
}

// The score is printed with one decimal and a percent sign, and 0.0 counts as no score: the field
// is empty and check21 is false. A ryzyko1 of "n/a" is left blank too, while other text such as
// "wysokie" passes through.
TEST(BlockC, ScoreAndLpaRiskFields) {
    Line l = block_c(R"({"wiek": 55})", "", 4.2, "", "n/a");
    EXPECT_EQ(l.values["score"], "4.2 %");
    EXPECT_EQ(l.values["check21"], "true");
    EXPECT_EQ(l.values["ryzyko1"], "");
    l = block_c(R"({"wiek": 55})", "", 18.0, "", "wysokie");
    EXPECT_EQ(l.values["score"], "18.0 %");
    EXPECT_EQ(l.values["ryzyko1"], "wysokie");
    l = block_c(R"({"wiek": 55})", "", 0.0);
    EXPECT_EQ(l.values["score"], "");
    EXPECT_EQ(l.values["check21"], "false");
}

// A bar with spaces around it or a line break becomes "; ", a bare bar becomes a slash, and double
// quotes become single ones. "a;\nb" gives "a; b" without doubling the semicolon. The diagnosis
// prefix is left out when the remarks already say "Rozpoznania" or "icd-10", or when the diagnoses
// are the text "None" or "NULL".
TEST(BlockC, RemarksAreCleanedAndGetTheDiagnosisPrefix) {
    const struct {
        const char* name;
        const char* record;
        const char* epicrisis;
        const char* remarks;
    } cases[] = {
        {"cleaning", "{}", "  Pacjent \"A\" | plan\r\nkontrola  ", "Pacjent 'A'; plan; kontrola"},
        {"double semicolons", "{}", "a;\nb", "a; b"},
        {"bare bar", "{}", "a|b", "a/b"},
        {"prefix", R"j({"rozpoznania_icd10": "I10 (Nadciśnienie)"})j", "Kontrola za rok.",
         "Rozpoznania ICD-10: I10 (Nadciśnienie). Kontrola za rok."},
        {"prefix untranslated", R"({"rozpoznania_icd10": " E11 "})", "",
         "Rozpoznania ICD-10: E11. "},
        {"already named", R"({"rozpoznania_icd10": "I10"})", "Rozpoznania: I10",
         "Rozpoznania: I10"},
        {"already icd-10", R"({"rozpoznania_icd10": "I10"})", "wg icd-10 bez zmian",
         "wg icd-10 bez zmian"},
        {"none text", R"({"rozpoznania_icd10": "None"})", "x", "x"},
        {"null text", R"({"rozpoznania_icd10": "NULL"})", "x", "x"},
        // A bar or line break in the diagnoses would otherwise split the form's fields.
        {"prefix cleaned", R"({"rozpoznania_icd10": "I10 | E11\n\"J44\""})", "ok",
         "Rozpoznania ICD-10: I10; E11; 'J44'. ok"},
    };
    for (const auto& c : cases) {
        Line l = block_c(c.record, "", 0.0, c.epicrisis);
        // A bar that slipped through the cleaning would push the count above 64, even where the
        // remarks themselves looked plausible.
        EXPECT_EQ(l.names.size(), 64u) << c.name;
        EXPECT_EQ(l.values["uwagi"], c.remarks) << c.name;
    }
}

}  // namespace
}  // namespace kelvora
