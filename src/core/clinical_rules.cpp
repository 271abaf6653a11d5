/*
 * Turns a patient record into clinical decisions: named ICD-10 codes, a set of criteria, a SCORE2
 * result and the global risk. The criteria are worked out first from the record and the interview,
 * and both the score and the global risk read them. The global risk also takes the category and
 * the model name that the score returned. The shared state is the map of ICD-10 names, filled by
 * loading the map file; until then, translation returns its text unchanged. The map has no lock,
 * so load it before other threads translate.
 */
#include "core/clinical_rules.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "core/executable_dir.h"
#include "core/interview_context.h"
#include "core/json_read.h"
#include "core/pyfmt.h"
#include "core/record.h"
#include "core/score2_engine.h"
#include "core/text.h"

namespace kelvora {
namespace {

// The map file is a list of names; anything this large is not one.
constexpr std::uintmax_t MAX_ICD_MAP_BYTES = 64u * 1024 * 1024;

// Built on first use, so it does not depend on the order in which static objects start. Code
// outside gets only a const reference and changes the map through load_icd_map.
IcdMap& mutable_icd_map() {
    static IcdMap map;
    return map;
}

// Searched as substrings, so "I25" also finds "I25.1".
constexpr std::array<std::string_view, 15> CVD_CODES{"I20", "I21", "I22", "I23", "I24",
                                                     "I25", "I63", "I64", "I65", "I66",
                                                     "I69", "I70", "I71", "I73", "I74"};
// The position is the risk level, 0 to 3. risk_level and risk_name both rely on it, so the order
// must stay ascending.
constexpr std::array<std::string_view, 4> LEVEL_NAMES{"niskie", "umiarkowane", "wysokie",
                                                      "bardzo wysokie"};

template <std::size_t N>
bool contains_any(std::string_view text, const std::array<std::string_view, N>& needles) {
    for (auto n : needles)
        if (contains(text, n)) return true;
    return false;
}

bool flag(const Record& record, std::string_view key) { return truthy_at(record, key); }

// Python int() of a float, kept inside int's range for absurd inputs.
int int_part(double value) {
    // The clamp has to come before the cast, because converting a double outside int's range is
    // undefined behaviour.
    constexpr double LIMIT = 1e9;
    return static_cast<int>(std::clamp(std::trunc(value), -LIMIT, LIMIT));
}

// The interview value when the model gave one, otherwise the questionnaire flag.
Json interview_or_questionnaire(const Record& record, std::string_view interview_key,
                                std::string_view questionnaire_key) {
    // Only null falls back to the questionnaire. A false from the interview is an answer and wins
    // over a questionnaire flag that is set.
    Json value = py_get(record, interview_key);
    if (!value.is_null()) return value;
    return flag(record, questionnaire_key);
}

}  // namespace

const IcdMap& icd_10_translator_map() { return mutable_icd_map(); }

std::filesystem::path default_icd_map_path() {
    // An unknown folder leaves the bare name: the working folder is searched.
    return executable_dir() / "icd_map.json";
}

// Each failure returns false and leaves the map loaded before in use, because the new one is built
// aside and moved in at the end.
bool load_icd_map(const std::filesystem::path& file, std::ostream& console) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) return false;
    // Checked before reading, so that a huge file is not pulled into memory.
    const auto size = std::filesystem::file_size(file, ec);
    if (ec || size > MAX_ICD_MAP_BYTES) return false;
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    std::string text = buffer.str();
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);  // Notepad's BOM
    const JsonRead read = read_json(text);
    if (!read.value || !read.value->is_object()) return false;
    const Json& parsed = *read.value;
    IcdMap map;
    // Codes are stored as the file spells them, while the translation looks them up in capitals.
    for (const auto& [code, name] : parsed.items()) map[code] = py_str(name);
    // Counted before the move, after which the size of the local map is unspecified.
    const std::size_t n = map.size();
    mutable_icd_map() = std::move(map);
    console << "[INFO] Pomyślnie wczytano " << n << " kodów ICD-10." << std::endl;
    return true;
}

bool load_icd_map() { return load_icd_map(default_icd_map_path(), std::cout); }

std::string _translate_icd_codes(std::string_view text) {
    return _translate_icd_codes(text, icd_10_translator_map());
}

// Splits at commas, trims the pieces and joins them again with ", ". With I10 in the map, "i10,,
// X" becomes "I10 (name), X": the empty piece is dropped, and a code not found keeps its own
// spelling.
std::string _translate_icd_codes(std::string_view text, const IcdMap& map) {
    if (map.empty() || text.empty()) return std::string(text);
    std::string out;
    std::size_t start = 0;
    bool first = true;
    // After a final comma, start equals the size, which gives one empty piece that is skipped.
    // After the last piece, start is size + 1 and the loop ends before substr could throw.
    while (start <= text.size()) {
        std::size_t comma = text.find(',', start);
        if (comma == std::string_view::npos) comma = text.size();
        const std::string piece = py_strip(text.substr(start, comma - start));
        start = comma + 1;
        if (piece.empty()) continue;
        std::string emitted = piece;
        // A piece with both brackets already carries its name and is not translated a second time.
        if (!(contains(piece, "(") && contains(piece, ")"))) {
            const std::string code = py_upper(piece);
            if (const auto it = map.find(code); it != map.end())
                emitted = code + " (" + it->second + ")";
        }
        if (!first) out += ", ";
        first = false;
        out += emitted;
    }
    return out;
}

// Missing measurements read as 0, and the limits below are written so that 0 does not trigger
// them. The code rules read only _raw_icd_for_logic, so a record without that member gets none of
// them.
Json get_clinical_criteria(const Record& record, std::string_view interview_lower) {
    const std::string icd = py_upper(py_str(py_get(record, "_raw_icd_for_logic", "")));
    const double egfr = _safe_get_float(record, "egfr", 0.0);
    const double tc = _safe_get_float(record, "tc", 0.0);
    const double ldl = _safe_get_float(record, "ldl", 0.0);
    const double sbp = _safe_get_float(record, "sbp", 0.0);
    const double bmi = _safe_get_float(record, "bmi", 0.0);
    const std::string sex = py_upper(py_str(py_get(record, "plec", "M")));
    const double waist = _safe_get_float(record, "obwod_pasa", 0.0);
    const std::string_view text = interview_lower;

    const bool cvd_icd = contains_any(icd, CVD_CODES);
    const bool cvd_flags =
        flag(record, "rozpoznana_chn_wywiad") || flag(record, "rozpoznany_udar_wywiad");
    // The interview is read in context (negation, a relative's disease, a risk or a planned
    // test); the phrase that made the patient's own disease is shown with the reason.
    const InterviewReading interview = read_interview(text);
    const bool cvd_keywords = interview.own_cvd;
    // Only the text of the reason depends on this order: a code comes before a phrase, a phrase
    // before a questionnaire flag. is_cvd holds when one of the three does. The reason stays null
    // otherwise, and determine_global_risk prints it when is_cvd is set.
    Json failsafe = nullptr;
    if (cvd_icd)
        failsafe = "ICD-10";
    else if (cvd_keywords)
        failsafe = "Wywiad lekarski (NLP): '" + interview.own_cvd_phrase + "'";
    else if (cvd_flags)
        failsafe = "Wywiad lekarski (NLP)";

    // The family rules need a relative, for cancer as for cardiovascular disease.
    const bool family_cvd = flag(record, "kbz_obc_rodz_chns") || flag(record, "nlp_rodzina_chns") ||
                            interview.family_cvd;
    // Kept apart from the general cancer flag because block C lowers an age limit from 50 to 40
    // for it.
    const bool fam_jelito = flag(record, "kbz_obc_rodz_jelito") ||
                            flag(record, "nlp_rodzina_jelito") || interview.family_bowel_cancer;
    const bool fam_piers = flag(record, "kbz_obc_rodz_piers") ||
                           flag(record, "nlp_rodzina_piers") || interview.family_breast_cancer;
    const bool family_neo = fam_jelito || fam_piers || flag(record, "kbz_obc_rodz_neo") ||
                            flag(record, "nlp_rodzina_inne_neo") || interview.family_cancer;

    // The test for more than 0 keeps a missing eGFR from counting as severe. 29 is severe, 30 is
    // moderate, 60 is neither.
    const bool severe_ckd = egfr > 0 && egfr < 30;
    const bool moderate_ckd = egfr >= 30 && egfr < 60;
    const bool obese = bmi >= 30.0 || contains(icd, "E66");
    // Includes obese, so an E66 code is enough even without a BMI or a waist measurement.
    const bool overweight =
        bmi >= 25.0 || (sex == "K" && waist >= 80) || (sex == "M" && waist >= 94) || obese;

    Json c;
    c["is_cvd"] = cvd_icd || cvd_flags || cvd_keywords;
    c["failsafe_reason"] = failsafe;
    c["is_severe_ckd"] = severe_ckd;
    c["is_moderate_ckd"] = moderate_ckd;
    c["is_ckd_any"] = severe_ckd || moderate_ckd || contains(icd, "N18");
    // These limits are strict, so an LDL of exactly 190 does not count, while a systolic pressure
    // of exactly 180 does.
    c["is_extreme_lipids"] = tc > 310 || ldl > 190;
    c["is_extreme_sbp"] = sbp >= 180;
    c["is_fh"] = contains(icd, "E78.0");
    c["is_copd"] = contains(icd, "J44");
    c["is_obese"] = obese;
    c["is_overweight_or_obese"] = overweight;
    // The interview value is kept as it is and need not be a boolean; the rules here test its
    // truth, and block C prints its text.
    c["is_smoker"] = interview_or_questionnaire(record, "palenie_wywiad_nlp", "kbz_styl_papierosy");
    c["is_alcohol_risk"] =
        interview_or_questionnaire(record, "alkohol_wywiad_nlp", "kbz_styl_alkohol");
    c["is_activity_low"] = flag(record, "kbz_styl_ruch_malo");
    c["is_nutrition_bad"] = flag(record, "kbz_styl_dieta_zla");
    c["is_family_cvd_risk"] = family_cvd;
    c["is_fam_jelito"] = fam_jelito;
    c["is_fam_piers"] = fam_piers;
    c["is_family_neo_risk"] = family_neo;
    c["is_depression"] = flag(record, "kbz_zdrowie_depresja");
    c["is_memory_issues"] = flag(record, "kbz_zdrowie_pamiec");
    c["social_issues_text"] = py_get(record, "kbz_socjalne_tekst");
    return c;
}

// The same two criteria let determine_global_risk answer at once, without looking at the score.
bool check_clinical_exclusion(const Json& criteria) {
    return truthy_at(criteria, "is_cvd") || truthy_at(criteria, "is_severe_ckd");
}

// Throws std::invalid_argument without an age. Other gaps come back as a score of 0.0 with a
// message in place of the category; risk_level reads such a message as level 0, so it does not
// raise the global risk.
LocalScore local_calculate_score(const Record& record, const Json& criteria) {
    const int age = int_part(_safe_get_float(record, "wiek", 0.0));
    if (age == 0) throw std::invalid_argument(std::string(MISSING_AGE_MESSAGE));
    const std::string sex = py_upper(py_strip(py_str(py_get(record, "plec", "M"))));

    score2_engine::Inputs inp;
    // The engine gets "M" or "F": a text starting with M gives "M", and anything else, such as the
    // record's "K", gives "F".
    inp.sex = sex.rfind('M', 0) == 0 ? "M" : "F";
    inp.age = age;
    inp.sbp = _safe_get_float(record, "sbp", 0.0);
    inp.tc_mgdl = _safe_get_float(record, "tc", 0.0);
    inp.hdl_mgdl = _safe_get_float(record, "hdl", 0.0);
    // Zero stands for a missing value here, so the engine is not run on it.
    if (inp.sbp == 0 || inp.tc_mgdl == 0 || inp.hdl_mgdl == 0)
        return {0.0, "Brak danych lab.", "SCORE2 (Niedostępny)", {}};
    inp.smoker = truthy_at(criteria, "is_smoker");
    inp.has_diabetes = flag(record, "cukrzyca");
    // Optional inputs are set only when the record holds a value, so an empty or zero member
    // leaves the engine's default instead of passing 0 as a measurement.
    if (flag(record, "age_of_onset"))
        inp.age_at_dx = int_part(_safe_get_float(record, "age_of_onset", 0.0));
    if (flag(record, "hba1c")) inp.hba1c_percent = _safe_get_float_opt(record, "hba1c");
    if (flag(record, "hba1c_mmol")) inp.hba1c_mmol = _safe_get_float_opt(record, "hba1c_mmol");
    if (flag(record, "egfr")) inp.egfr = _safe_get_float_opt(record, "egfr");

    const Json result = score2_engine::calculate_score(inp, {.strict = false});
    // Tested before the other members are read, since a result with an error need not have them.
    if (result.contains("error")) return {0.0, "Błąd SCORE", "SCORE2", {}};
    LocalScore out;
    out.score = result["score"].get<double>();
    out.category = result["category"].get<std::string>();
    out.model_used = result["model_used"].get<std::string>();
    out.notes = result["notes"].get<std::vector<std::string>>();
    return out;
}

// The match is exact, and an unknown text gives 0, the same as "niskie".
int risk_level(std::string_view category) {
    for (std::size_t i = 0; i < LEVEL_NAMES.size(); ++i)
        if (LEVEL_NAMES[i] == category) return static_cast<int>(i);
    return 0;
}

// Levels out of range go to the nearest end: -1 gives "niskie", 7 gives "bardzo wysokie".
std::string_view risk_name(int level) {
    return LEVEL_NAMES[static_cast<std::size_t>(std::clamp(level, 0, 3))];
}

// Cardiovascular disease and severe kidney disease settle the result at once. Otherwise the
// highest of three levels counts: the score, the Lp(a) and a minimum set by single risk factors.
// COPD or obesity may then add one step.
GlobalRisk determine_global_risk(const Record& record, const Json& criteria,
                                 std::string_view score_risk, std::string_view model_used) {
    const bool diabetes = flag(record, "cukrzyca");
    const double onset = _safe_get_float(record, "age_of_onset", 0.0);
    const double age = _safe_get_float(record, "wiek", 0.0);
    const double lpa = _safe_get_float(record, "lpa", 0.0);
    std::string lpa_name = "n/a";
    // Stays the model's name unless one of the rules below replaces it.
    std::string reason(model_used);
    const auto crit = [&](std::string_view key) { return truthy_at(criteria, key); };

    if (crit("is_cvd"))
        return {"bardzo wysokie",
                "WTÓRNA PREWENCJA (" + py_str(py_get(criteria, "failsafe_reason")) + ")", "n/a"};
    if (crit("is_severe_ckd")) return {"bardzo wysokie", "PChN G4-G5", "n/a"};

    // The minimum only rises, but each later rule overwrites the reason. With a pressure of 185
    // and an eGFR of 45 the minimum is 2 and the reason is "PChN G3".
    int minimum = 0;
    if (crit("is_extreme_lipids") || crit("is_extreme_sbp")) {
        minimum = 2;
        reason = "Ekstremalny Czynnik Ryzyka";
    }
    if (crit("is_moderate_ckd")) {
        minimum = std::max(minimum, 2);
        reason = "PChN G3";
    }
    if (crit("is_fh")) {
        minimum = std::max(minimum, 2);
        reason = "Hipercholesterolemia Rodzinna";
    }
    // Without the test for more than 0, a missing onset would count as diabetes since birth. The
    // limit is strict: onset at 50 does not count at age 60, onset at 49 does.
    if (diabetes && onset > 0 && age - onset > 10) {
        minimum = std::max(minimum, 2);
        reason = "Cukrzyca > 10 lat";
    }

    const int score_level = risk_level(score_risk);
    int lpa_level = 0;
    if (lpa > 0) {
        // An Lp(a) of 60 gives level 2 and one of 20 gives level 0, "niskie". Without a value the
        // name stays "n/a", which block C prints as an empty field.
        lpa_level = lpa >= 180 ? 3 : lpa >= 50 ? 2 : lpa >= 30 ? 1 : 0;
        lpa_name = risk_name(lpa_level);
    }
    const int base = std::max(score_level, lpa_level);
    const int hard = std::max(base, minimum);
    // Lp(a) becomes the reason only when it is above the score and not below the minimum. With a
    // score level of 1, an Lp(a) of 60 and a minimum of 2, it replaces the earlier reason.
    if (lpa_level > score_level && lpa_level >= minimum)
        reason = "Lp(a) " + py_float(lpa) + " mg/dl";
    int final_level = hard;
    // One step at most, even with both conditions, and only below "wysokie": 1 becomes 2, while 2
    // stays 2. The reason is not changed by this step.
    if ((crit("is_copd") || crit("is_obese")) && hard < 2) final_level = hard + 1;
    return {std::string(risk_name(std::min(final_level, 3))), reason, lpa_name};
}

}  // namespace kelvora
