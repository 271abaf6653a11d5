// ICD-10 translation, clinical criteria, exclusion, the SCORE2 adapter and the global risk.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/clinical_rules.h"

namespace kelvora {
namespace {

// Checks the clinical rules stage by stage, in the order a record passes through them: code
// translation, criteria, exclusion, score and global risk. The later stages take the criteria
// object as input, so their tests build it from the same record, and a change in the criteria can
// show up in their tables too. The criteria read codes from "_raw_icd_for_logic", not from the
// translated "rozpoznania_icd10". The translation table uses the map below, passed as an argument,
// while the file tests replace the map shared by the whole process through load_icd_map.
const IcdMap MAP{{"I10", "Nadciśnienie tętnicze"}, {"E11", "Cukrzyca typu 2"}};

// The text is split at commas, pieces are trimmed, empty ones are dropped and the rest are joined
// with ", ". A piece gets a name only if it is exactly a known code, in either case, so "i10.0"
// and "I10 nadciśnienie" stay as written. Brackets don't protect a comma: "E11 (cukrzyca, I10"
// splits into two pieces and the second is translated.
TEST(TranslateIcd, NamesKnownCodesAndLeavesTheRest) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"I10, E11", "I10 (Nadciśnienie tętnicze), E11 (Cukrzyca typu 2)"},
        {"i10", "I10 (Nadciśnienie tętnicze)"},
        {" I10 ,, J44 ", "I10 (Nadciśnienie tętnicze), J44"},
        {"I10 (Nadciśnienie)", "I10 (Nadciśnienie)"},
        {"I10 nadciśnienie, i10.0", "I10 nadciśnienie, i10.0"},
        {"E11 (cukrzyca, I10", "E11 (cukrzyca, I10 (Nadciśnienie tętnicze)"},
        {"", ""},
        {",", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(_translate_icd_codes(c.in, MAP), c.out) << c.in;
    // With an empty map the text comes back untouched, spaces included, instead of being split and
    // joined again.
    EXPECT_EQ(_translate_icd_codes(" i10 , E11", IcdMap{}), " i10 , E11");
}

class IcdMapFile : public ::testing::Test {
  protected:
    // The name is built from the process id and the object's address, so tests running at the same
    // time get separate directories. TearDown can then remove the whole tree.
    std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                ("kelvora-icd-" + std::to_string(::getpid()) + "-" +
                                 std::to_string(reinterpret_cast<std::uintptr_t>(this)));
    void SetUp() override { std::filesystem::create_directories(dir); }
    void TearDown() override { std::filesystem::remove_all(dir); }
    // Binary mode keeps the bytes exactly as given, which matters for the byte order mark and the
    // invalid byte used below. The temporary stream is closed before the path is returned, so the
    // caller can load the file at once.
    std::filesystem::path write(const std::string& name, const std::string& content) {
        std::ofstream(dir / name, std::ios::binary) << content;
        return dir / name;
    }
};

// The good file starts with a UTF-8 byte order mark, which the loader has to skip. Its two codes
// then serve as the state that each later failed load must leave in place.
TEST_F(IcdMapFile, LoadsAnObjectAndKeepsTheMapOnBadFiles) {
    std::ostringstream console;
    ASSERT_TRUE(load_icd_map(
        write("ok.json", "\xEF\xBB\xBF{\"I10\": \"Nadciśnienie\", \"E66\": \"Otyłość\"}"),
        console));
    EXPECT_EQ(console.str(), "[INFO] Pomyślnie wczytano 2 kodów ICD-10.\n");
    EXPECT_EQ(icd_10_translator_map().size(), 2u);
    // Without a map argument the translation uses the one just loaded.
    EXPECT_EQ(_translate_icd_codes("i10, e66"), "I10 (Nadciśnienie), E66 (Otyłość)");

    // Three ways to fail: valid JSON that is not an object, JSON cut short, and a byte that is not
    // valid UTF-8. Each must return false, print nothing and keep the two codes.
    const struct {
        const char* name;
        const char* content;
    } bad[] = {
        {"list.json", "[\"I10\"]"},
        {"broken.json", "{\"I10\": "},
        {"latin2.json", "{\"I10\": \"Nadci\xb6nienie\"}"},
    };
    for (const auto& b : bad) {
        std::ostringstream quiet;
        EXPECT_FALSE(load_icd_map(write(b.name, b.content), quiet)) << b.name;
        EXPECT_EQ(quiet.str(), "") << b.name;
        EXPECT_EQ(icd_10_translator_map().size(), 2u) << b.name;
    }
    std::ostringstream quiet;
    EXPECT_FALSE(load_icd_map(dir / "missing.json", quiet));
    // A directory given in place of a file must fail in the same way as a missing file.
    EXPECT_FALSE(load_icd_map(dir, quiet));
    EXPECT_EQ(icd_10_translator_map().size(), 2u);
}

Record rec(const char* json) { return Json::parse(json); }

// Even an empty record yields all 22 keys, so later stages can look them up without checking for
// presence. The order is part of the result and is compared as well.
TEST(ClinicalCriteria, KeysInTheirFixedOrder) {
    const Json c = get_clinical_criteria(Json::object(), "");
    std::vector<std::string> keys;
    for (const auto& [k, v] : c.items()) keys.push_back(k);
    EXPECT_EQ(
        keys,
        (std::vector<std::string>{
            "is_cvd",           "failsafe_reason",   "is_severe_ckd",          "is_moderate_ckd",
            "is_ckd_any",       "is_extreme_lipids", "is_extreme_sbp",         "is_fh",
            "is_copd",          "is_obese",          "is_overweight_or_obese", "is_smoker",
            "is_alcohol_risk",  "is_activity_low",   "is_nutrition_bad",       "is_family_cvd_risk",
            "is_fam_jelito",    "is_fam_piers",      "is_family_neo_risk",     "is_depression",
            "is_memory_issues", "social_issues_text"}));
    EXPECT_TRUE(c["failsafe_reason"].is_null());
    EXPECT_TRUE(c["social_issues_text"].is_null());
    // The two text keys are null and were checked above, so only booleans are looked at here.
    for (const auto& [k, v] : c.items()) {
        if (v.is_boolean()) {
            EXPECT_FALSE(v.get<bool>()) << k;
        }
    }
}

// Each row checks one criterion. Codes match in either case, with or without the dot: both "i25.1"
// and "I251" count as cardiovascular disease. The reason has an order of precedence: a code beats
// words in the interview, and words beat a flag. A flag alone gives the reason without a quoted
// phrase.
TEST(ClinicalCriteria, FindingsFromCodesNumbersFlagsAndWords) {
    const struct {
        const char* name;
        // The rows sit on the limits. An eGFR of 25 is severe, 30 is moderate and 60 is neither,
        // while 0 counts as no measurement. Total cholesterol must exceed 310, but a systolic
        // pressure of 180 is already extreme. "191,0" shows that a decimal comma is read. A man's
        // waist counts from 94, a woman's already at 82; a missing sex is taken as a man, an empty
        // one as neither.
        const char* record;
        // The text is given in lower case, as the pipeline passes it on. A disease next to a
        // relative counts for the family and not for the patient, and a negated one counts for
        // neither. "ca" means cancer in "ojciec - ca okrężnicy" but not before an amount, as in
        // "ca 5 kg". The patient's own breast or bowel cancer must not set the family flags.
        const char* interview;
        const char* key;
        // Held as Json because a criterion can be a boolean, a text or null. is_smoker passes the
        // interview's value through unchanged, so "tak" stays a text. Only null falls back to the
        // questionnaire, which is why an explicit false wins over a true there. In a questionnaire
        // field even the text "false" counts as set.
        Json expected;
    } cases[] = {
        {"icd I25.1", R"({"_raw_icd_for_logic": "i25.1"})", "", "is_cvd", true},
        {"icd reason", R"({"_raw_icd_for_logic": "I251"})", "", "failsafe_reason", "ICD-10"},
        {"icd beats words", R"({"_raw_icd_for_logic": "I63"})", "stent", "failsafe_reason",
         "ICD-10"},
        {"translated key not read", R"({"rozpoznania_icd10": "I25"})", "", "is_cvd", false},
        {"stent", "{}", "pacjent po zawale, stent 2019", "is_cvd", true},
        {"stent reason", "{}", "pacjent po zawale, stent 2019", "failsafe_reason",
         "Wywiad lekarski (NLP): 'po zawale'"},
        {"po zawale alone", "{}", "po zawale", "is_cvd", true},
        {"phrase of the own disease", "{}", "ojciec - zawał. st. po zawale serca 2015",
         "failsafe_reason", "Wywiad lekarski (NLP): 'st. po zawale serca'"},
        {"flag and words", R"({"rozpoznana_chn_wywiad": true})", "chns", "failsafe_reason",
         "Wywiad lekarski (NLP): 'chns'"},
        {"flag reason", R"({"rozpoznany_udar_wywiad": "tak"})", "", "failsafe_reason",
         "Wywiad lekarski (NLP)"},
        {"father MI not own", "{}", "ojciec zawał w wieku 50 lat", "is_cvd", false},
        {"father MI no reason", "{}", "ojciec zawał w wieku 50 lat", "failsafe_reason", nullptr},
        {"negated", "{}", "neguje zawał serca i udar mózgu.", "is_cvd", false},
        {"negated family", "{}", "w rodzinie bez zawałów i udarów.", "is_family_cvd_risk", false},
        {"father MI family", "{}", "ojciec zawał w wieku 50 lat", "is_family_cvd_risk", true},
        {"word without family", "{}", "choroba wieńcowa", "is_family_cvd_risk", false},
        {"egfr 25", R"({"egfr": 25})", "", "is_severe_ckd", true},
        {"egfr 0", R"({"egfr": 0})", "", "is_severe_ckd", false},
        {"egfr 0 moderate", R"({"egfr": "0"})", "", "is_moderate_ckd", false},
        {"egfr 30", R"({"egfr": "30"})", "", "is_moderate_ckd", true},
        {"egfr 60", R"({"egfr": 60})", "", "is_moderate_ckd", false},
        {"N18", R"({"_raw_icd_for_logic": "N18.3"})", "", "is_ckd_any", true},
        {"tc 311", R"({"tc": "311"})", "", "is_extreme_lipids", true},
        {"tc 310", R"({"tc": 310})", "", "is_extreme_lipids", false},
        {"ldl 191", R"({"ldl": "191,0"})", "", "is_extreme_lipids", true},
        {"sbp 180", R"({"sbp": 180})", "", "is_extreme_sbp", true},
        {"FH", R"({"_raw_icd_for_logic": "E78.0"})", "", "is_fh", true},
        {"E78.5 not FH", R"({"_raw_icd_for_logic": "E78.5"})", "", "is_fh", false},
        {"COPD", R"({"_raw_icd_for_logic": "j44.9"})", "", "is_copd", true},
        {"BMI 30", R"({"bmi": 30})", "", "is_obese", true},
        {"E66", R"({"_raw_icd_for_logic": "E66"})", "", "is_obese", true},
        {"BMI 25", R"({"bmi": "25"})", "", "is_overweight_or_obese", true},
        {"woman waist 82", R"({"plec": "K", "obwod_pasa": 82, "bmi": 23})", "",
         "is_overweight_or_obese", true},
        {"woman waist 82 not obese", R"({"plec": "K", "obwod_pasa": 82, "bmi": 23})", "",
         "is_obese", false},
        {"man waist 93", R"({"plec": "M", "obwod_pasa": 93})", "", "is_overweight_or_obese", false},
        {"no sex is a man", R"({"obwod_pasa": 94})", "", "is_overweight_or_obese", true},
        {"empty sex is neither", R"({"plec": "", "obwod_pasa": 120})", "", "is_overweight_or_obese",
         false},
        {"interview false wins", R"({"palenie_wywiad_nlp": false, "kbz_styl_papierosy": true})", "",
         "is_smoker", false},
        {"null falls back", R"({"palenie_wywiad_nlp": null, "kbz_styl_papierosy": "tak"})", "",
         "is_smoker", true},
        {"interview value unchanged", R"({"palenie_wywiad_nlp": "tak"})", "", "is_smoker", "tak"},
        {"alcohol fallback", R"({"kbz_styl_alkohol": 1})", "", "is_alcohol_risk", true},
        {"text false is set", R"({"kbz_styl_ruch_malo": "false"})", "", "is_activity_low", true},
        {"bowel keyword", "{}", "rak jelita grubego u wujka", "is_fam_jelito", true},
        {"own bowel cancer", "{}", "rak jelita grubego 2019, po resekcji", "is_fam_jelito", false},
        {"ca of a relative", "{}", "ojciec - ca okrężnicy", "is_fam_jelito", true},
        {"ca is circa", "{}", "ojciec - ca 5 kg mniej", "is_family_neo_risk", false},
        {"breast", "{}", "matka - nowotwór piersi", "is_fam_piers", true},
        {"own breast cancer", "{}", "rak piersi u pacjentki", "is_fam_piers", false},
        {"own breast cancer no neo", "{}", "rak piersi u pacjentki", "is_family_neo_risk", false},
        {"bowel implies neo", "{}", "brat - rak jelita", "is_family_neo_risk", true},
        {"cancer in family", "{}", "siostra - rak płuca", "is_family_neo_risk", true},
        {"cancer no family", "{}", "rak płuca", "is_family_neo_risk", false},
        {"questionnaire neo", R"({"kbz_obc_rodz_neo": true})", "", "is_family_neo_risk", true},
        {"social text", R"({"kbz_socjalne_tekst": "samotność"})", "", "social_issues_text",
         "samotność"},
    };
    for (const auto& c : cases) {
        const Json crit = get_clinical_criteria(rec(c.record), c.interview);
        EXPECT_EQ(crit[c.key], c.expected) << c.name;
    }
}

TEST(ClinicalExclusion, CardiovascularOrSevereKidneyDisease) {
    EXPECT_TRUE(check_clinical_exclusion(
        get_clinical_criteria(rec(R"({"_raw_icd_for_logic": "I21"})"), "")));
    EXPECT_TRUE(check_clinical_exclusion(get_clinical_criteria(rec(R"({"egfr": 25})"), "")));
    // An eGFR of 45 is moderate kidney disease, which raises the risk later but doesn't exclude
    // the patient from scoring.
    EXPECT_FALSE(check_clinical_exclusion(get_clinical_criteria(rec(R"({"egfr": 45})"), "")));
    // Criteria without any keys must be read as no exclusion, not as an error.
    EXPECT_FALSE(check_clinical_exclusion(Json::object()));
}

// The adapter turns loosely typed values into engine input. Age is cut to whole years: 45.9 and 45
// give a woman with the same results the same 1.2. A missing sex scores as a man, but an empty one
// as a woman, unlike the waist rule in the criteria. Diabetics go to SCORE2-Diabetes, with HbA1c
// taken from "hba1c" or "hba1c_mmol".
TEST(LocalCalculateScore, ReadsTheRecordForTheEngine) {
    const struct {
        const char* name;
        const char* record;
        double score;
        const char* category;
        const char* model;
    } cases[] = {
        {"texts from the panel",
         R"({"wiek": "45", "plec": "M", "sbp": "120", "tc": "190", "hdl": "60"})", 1.4, "niskie",
         "SCORE2"},
        {"Kobieta", R"({"wiek": 45.9, "plec": " Kobieta ", "sbp": 125, "tc": 200, "hdl": 55})", 1.2,
         "niskie", "SCORE2"},
        {"no sex is a man", R"({"wiek": 45, "sbp": 120, "tc": 190, "hdl": 60})", 1.4, "niskie",
         "SCORE2"},
        {"empty sex is a woman", R"({"wiek": 45, "plec": "", "sbp": 125, "tc": 200, "hdl": 55})",
         1.2, "niskie", "SCORE2"},
        {"questionnaire smoker",
         R"({"wiek": 52, "sbp": 140, "tc": 243, "hdl": 54, "kbz_styl_papierosy": true})", 9.7,
         "wysokie", "SCORE2"},
        {"missing HDL", R"({"wiek": 52, "sbp": 140, "tc": 243, "hdl": ""})", 0.0,
         "Brak danych lab.", "SCORE2 (Niedostępny)"},
        {"diabetic",
         R"({"wiek": 62, "plec": "K", "sbp": 130, "tc": 180, "hdl": 50, "cukrzyca": true,
                        "age_of_onset": "52", "hba1c": "6,9", "egfr": 78})",
         14.6, "bardzo wysokie", "SCORE2-Diabetes"},
        {"hba1c_mmol key", R"({"wiek": 50, "plec": "K", "sbp": 150, "tc": 240, "hdl": 60,
                              "cukrzyca": 1, "age_of_onset": 45, "hba1c_mmol": 70, "egfr": 60,
                              "palenie_wywiad_nlp": true})",
         24.7, "bardzo wysokie", "SCORE2-Diabetes"},
    };
    for (const auto& c : cases) {
        const Record r = rec(c.record);
        // The criteria come from the same record, so the two arguments describe one patient.
        const LocalScore s = local_calculate_score(r, get_clinical_criteria(r, ""));
        EXPECT_DOUBLE_EQ(s.score, c.score) << c.name;
        EXPECT_EQ(s.category, c.category) << c.name;
        EXPECT_EQ(s.model_used, c.model) << c.name;
    }
}

TEST(LocalCalculateScore, NotesOfTheEngineAreKept) {
    // The onset age, HbA1c and eGFR are left out on purpose: the diabetes model is still reported,
    // and one note tells what it lacked.
    const Record r = rec(R"({"wiek": 55, "sbp": 130, "tc": 200, "hdl": 50, "cukrzyca": true})");
    const LocalScore s = local_calculate_score(r, get_clinical_criteria(r, ""));
    EXPECT_EQ(s.model_used, "SCORE2-Diabetes");
    ASSERT_EQ(s.notes.size(), 1u);
    // A result of 0 from rfind with start 0 means the note begins with this text; the list of
    // missing values after it is left open.
    EXPECT_EQ(s.notes[0].rfind("Brak danych dla SCORE2-Diabetes: ", 0), 0u);
}

// An absent, empty or non-numeric age and one under a year are all treated as no age. The
// exception is caught by hand, not with EXPECT_THROW, so that its message can be checked too;
// process_calc_line reports the same text.
TEST(LocalCalculateScore, MissingAgeRaises) {
    for (const char* r : {R"({})", R"({"wiek": ""})", R"({"wiek": "abc"})", R"({"wiek": 0.7})"}) {
        try {
            (void)local_calculate_score(rec(r), Json::object());
            ADD_FAILURE() << r;
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "Brak wieku do obliczenia SCORE2.");
        }
    }
}

// Exclusion settles the result first: with code I25.1 even an Lp(a) of 200 is reported as "n/a".
// Otherwise the highest of the score's level and the minimums set by single findings wins, and its
// source becomes the reason. Obesity or COPD then adds one level, up to "wysokie" and no further,
// and leaves the reason as it was: BMI 31 turns "umiarkowane" into "wysokie" with the reason still
// SCORE2.
TEST(DetermineGlobalRisk, LevelsAndReasons) {
    const struct {
        const char* name;
        // Lp(a) of 30.5, 55 and 180 fall into three rising levels, and 29 is low. It takes over
        // the reason only when its level is above the current one, so 60 changes nothing at
        // "wysokie". Diabetes counts by years since onset: 52 - 40 = 12 raises the risk, while 52
        // - 42 = 10 does not, since more than ten are needed.
        const char* record;
        // Given directly, so these rows don't depend on the scoring engine. A category that is not
        // a level, such as "Brak danych lab.", counts as the lowest; with BMI 35 it ends one step
        // up, at "umiarkowane".
        const char* score_risk;
        const char* model;
        // The values stand for the final risk, the reason and the level of Lp(a) alone, in that
        // order. In the row with Lp(a) 35 and eGFR 45 the first and last differ, because the
        // kidney finding outweighs Lp(a).
        GlobalRisk expected;
    } cases[] = {
        {"secondary prevention",
         R"({"_raw_icd_for_logic": "i25.1", "lpa": 200})",
         "Brak (Wtórna)",
         "SCORE2",
         {"bardzo wysokie", "WTÓRNA PREWENCJA (ICD-10)", "n/a"}},
        {"interview cvd",
         R"({"rozpoznana_chn_wywiad": true})",
         "Brak (Wtórna)",
         "SCORE2",
         {"bardzo wysokie", "WTÓRNA PREWENCJA (Wywiad lekarski (NLP))", "n/a"}},
        {"egfr 25",
         R"({"egfr": 25})",
         "Brak (Wtórna)",
         "SCORE2",
         {"bardzo wysokie", "PChN G4-G5", "n/a"}},
        {"egfr 45", R"({"egfr": 45})", "niskie", "SCORE2", {"wysokie", "PChN G3", "n/a"}},
        {"SCORE2 decides", "{}", "umiarkowane", "SCORE2-OP", {"umiarkowane", "SCORE2-OP", "n/a"}},
        {"Lp(a) 55",
         R"({"lpa": 55})",
         "niskie",
         "SCORE2",
         {"wysokie", "Lp(a) 55.0 mg/dl", "wysokie"}},
        {"Lp(a) 72 text",
         R"({"lpa": "72"})",
         "niskie",
         "SCORE2",
         {"wysokie", "Lp(a) 72.0 mg/dl", "wysokie"}},
        {"Lp(a) 180",
         R"({"lpa": 180})",
         "wysokie",
         "SCORE2",
         {"bardzo wysokie", "Lp(a) 180.0 mg/dl", "bardzo wysokie"}},
        {"Lp(a) 29 low", R"({"lpa": 29})", "niskie", "SCORE2", {"niskie", "SCORE2", "niskie"}},
        {"Lp(a) 30",
         R"({"lpa": 30.5})",
         "niskie",
         "SCORE2",
         {"umiarkowane", "Lp(a) 30.5 mg/dl", "umiarkowane"}},
        {"Lp(a) not above SCORE2",
         R"({"lpa": 60})",
         "wysokie",
         "SCORE2",
         {"wysokie", "SCORE2", "wysokie"}},
        {"Lp(a) below the minimum",
         R"({"lpa": 35, "egfr": 45})",
         "niskie",
         "SCORE2",
         {"wysokie", "PChN G3", "umiarkowane"}},
        {"BMI 31 raises", R"({"bmi": 31})", "umiarkowane", "SCORE2", {"wysokie", "SCORE2", "n/a"}},
        {"BMI 31 at wysokie", R"({"bmi": 31})", "wysokie", "SCORE2", {"wysokie", "SCORE2", "n/a"}},
        {"COPD from niskie",
         R"({"_raw_icd_for_logic": "J44"})",
         "niskie",
         "SCORE2",
         {"umiarkowane", "SCORE2", "n/a"}},
        {"diabetes 12 years",
         R"({"cukrzyca": true, "age_of_onset": 40, "wiek": 52})",
         "niskie",
         "SCORE2-Diabetes",
         {"wysokie", "Cukrzyca > 10 lat", "n/a"}},
        {"diabetes exactly 10",
         R"({"cukrzyca": true, "age_of_onset": 42, "wiek": 52})",
         "niskie",
         "SCORE2-Diabetes",
         {"niskie", "SCORE2-Diabetes", "n/a"}},
        {"TC 320 and FH",
         R"({"tc": 320, "_raw_icd_for_logic": "E78.0"})",
         "niskie",
         "SCORE2",
         {"wysokie", "Hipercholesterolemia Rodzinna", "n/a"}},
        {"extreme SBP",
         R"({"sbp": "185"})",
         "umiarkowane",
         "SCORE2",
         {"wysokie", "Ekstremalny Czynnik Ryzyka", "n/a"}},
        {"no lab data",
         "{}",
         "Brak danych lab.",
         "SCORE2 (Niedostępny)",
         {"niskie", "SCORE2 (Niedostępny)", "n/a"}},
        {"obese with no lab data",
         R"({"bmi": 35})",
         "Brak danych lab.",
         "SCORE2 (Niedostępny)",
         {"umiarkowane", "SCORE2 (Niedostępny)", "n/a"}},
    };
    for (const auto& c : cases) {
        const Record r = rec(c.record);
        const GlobalRisk g =
            determine_global_risk(r, get_clinical_criteria(r, ""), c.score_risk, c.model);
        EXPECT_EQ(g.risk, c.expected.risk) << c.name;
        EXPECT_EQ(g.reason, c.expected.reason) << c.name;
        EXPECT_EQ(g.lpa_risk, c.expected.lpa_risk) << c.name;
    }
    // When the model is left out, the reason falls back to "SCORE2".
    EXPECT_EQ(
        determine_global_risk(Json::object(), get_clinical_criteria(Json::object(), ""), "niskie")
            .reason,
        "SCORE2");
}

TEST(RiskLevels, NamesAndLevels) {
    EXPECT_EQ(risk_level("niskie"), 0);
    EXPECT_EQ(risk_level("bardzo wysokie"), 3);
    // An unknown name maps to level 0, so an error text in place of a category can't raise the
    // risk.
    EXPECT_EQ(risk_level("Błąd SCORE"), 0);
    EXPECT_EQ(risk_name(2), "wysokie");
}

}  // namespace
}  // namespace kelvora
