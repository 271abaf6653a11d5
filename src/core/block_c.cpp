/*
 * Turns the patient record and the clinical criteria into the vaccination list and into block C, a
 * single line of name:value fields parted by "|". The caller needs the vaccination list first,
 * because it passes the list to the line builder, which puts it at the end. Codes, measurements
 * and criteria become 35 numbered checks; the risk texts, the termin texts and the remarks follow.
 * The order of the fields is fixed, and a field without a value stays in the line with nothing
 * after its colon. Nothing is kept between calls.
 */
#include "core/block_c.h"

#include <array>
#include <cmath>

#include "core/clinical_rules.h"
#include "core/pyfmt.h"
#include "core/record.h"
#include "core/text.h"

namespace kelvora {
namespace {

// Views of string literals, which outlive the list; the texts are copied into strings only when
// the pairs are built.
struct Candidate {
    std::string_view name;
    std::string_view scheme;
};

const char* bool_text(bool b) { return b ? "true" : "false"; }

// How a criteria value prints in the line: its text form, lower-cased ("true", "false").
std::string criteria_text(const Json& criteria, std::string_view key) {
    // A missing criterion counts as false, so its check still gets a text.
    return py_lower(py_str(py_get(criteria, key, false)));
}

// Python's `a or b` over two values, as the form's check boxes combine them.
Json py_or(const Json& a, const Json& b) { return is_truthy(a) ? a : b; }

}  // namespace

VaccinationList local_vaccination_logic(const Record& record, const Json& criteria) {
    // Whole years only: 59.9 becomes 59 and stays below the limit of 60. A missing age is 0, which
    // leaves only the smoker and diabetes rule able to fire.
    const double age_value = std::trunc(_safe_get_float(record, "wiek", 0.0));
    const bool diabetes = truthy_at(record, "cukrzyca");
    const bool smoker = truthy_at(criteria, "is_smoker");

    std::vector<Candidate> candidates;
    // The order here decides the field numbers. A non-smoker of 30 without diabetes gets Grypa,
    // Tężec/Błonica/Krztusiec and COVID-19 as 1 to 3, and 4 to 6 stay blank.
    if (age_value >= 18) candidates.push_back({"Grypa", "Corocznie (sezonowo)"});
    if (age_value >= 60 || smoker || diabetes)
        candidates.push_back({"Pneumokoki", "Schemat 1+1 (PCV13 + PPSV23)"});
    if (age_value >= 50) candidates.push_back({"Półpasiec", "2 dawki (rekombinowana)"});
    if (age_value >= 18) candidates.push_back({"Tężec/Błonica/Krztusiec", "1 dawka co 10 lat"});
    if (age_value >= 60) candidates.push_back({"RSV", "1 dawka (sezonowo)"});
    if (age_value >= 18) candidates.push_back({"COVID-19", "Sezonowo"});

    VaccinationList out;
    out.reserve(12);
    // Six rounds whatever was found, so unused slots are written as empty texts; there are six
    // rules above, so no candidate is lost.
    for (std::size_t i = 0; i < 6; ++i) {
        const std::string n = std::to_string(i + 1);
        const bool has = i < candidates.size();
        out.emplace_back("szczepienie" + n, has ? std::string(candidates[i].name) : "");
        out.emplace_back("schemat_szczepienia" + n, has ? std::string(candidates[i].scheme) : "");
    }
    return out;
}

// The order of the replacements matters. "a | b" has to become "a; b" before the last step turns a
// bare "|" into "/", and "a;" with a line break before "b" first gives "a;; b", then "a; b".
// Trimming first keeps a final line break from leaving a stray "; ".
std::string clean_block_c_text(std::string_view text) {
    std::string s = py_strip(text);
    s = py_replace(s, "\n", "; ");
    s = py_replace(s, "\r", "");
    s = py_replace(s, ";;", ";");
    s = py_replace(s, " | ", "; ");
    s = py_replace(s, "\"", "'");
    return py_replace(s, "|", "/");
}

// Only the diagnoses and the epicrisis are cleaned here. The ryzyko texts and the vaccination
// pairs go in as given, so they must not contain "|".
std::string local_generate_block_c(const Record& record, const Json& criteria, double score,
                                   std::string_view ryzyko2, std::string_view ryzyko3,
                                   std::string_view ryzyko1, const VaccinationList& vaccinations,
                                   std::string_view epicrisis) {
    Json diagnoses_value = py_get(record, "rozpoznania_icd10", "");
    // Null is treated like a missing value, so its printed form is not taken for a diagnosis.
    if (diagnoses_value.is_null()) diagnoses_value = "";
    const std::string icd = py_upper(py_str(diagnoses_value));
    const double sbp = _safe_get_float(record, "sbp", 0.0);
    const double dbp = _safe_get_float(record, "dbp", 0.0);
    const double pulse = _safe_get_float(record, "tetno", 0.0);
    const double glucose = _safe_get_float(record, "glukoza", 0.0);
    const double ldl = _safe_get_float(record, "ldl", 0.0);
    const double age = _safe_get_float(record, "wiek", 0.0);
    const double lpa = _safe_get_float(record, "lpa", 0.0);
    const std::string sex = py_upper(py_str(py_get(record, "plec", "M")));
    const bool diabetes = truthy_at(record, "cukrzyca");
    const bool fam_jelito = truthy_at(criteria, "is_fam_jelito");

    // A code or a reading is enough: 138/92 without a code counts through the diastolic limit.
    // Codes are searched as substrings, so "I11.9" matches "I11".
    const bool pressure = contains(icd, "I10") || contains(icd, "I11") || contains(icd, "I12") ||
                          sbp >= 140.0 || dbp >= 90.0;
    const bool glycaemia = diabetes || contains(icd, "E11") || contains(icd, "E10") ||
                           (glucose > 0 && glucose >= 126.0);
    const bool lipids = contains(icd, "E78") || (ldl > 0 && ldl >= 115.0);
    // The text itself is not printed; only its length counts, and up to two characters mean no
    // issue.
    const Json social = py_get(criteria, "social_issues_text");
    const bool social_issues =
        social.is_string() && py_len(social.get_ref<const std::string&>()) > 2;
    const bool man = sex == "M";
    const bool woman = sex == "K";

    // Slot 0 is unused, so that the index equals the number in the field name.
    std::array<std::string, 36> check;  // 1-based
    check[1] = criteria_text(criteria, "is_smoker");
    check[2] = criteria_text(criteria, "is_alcohol_risk");
    check[3] = criteria_text(criteria, "is_activity_low");
    check[4] = criteria_text(criteria, "is_nutrition_bad");
    check[5] = criteria_text(criteria, "is_overweight_or_obese");
    check[6] = bool_text(pressure);
    check[7] = bool_text(pulse > 80.0);
    check[8] = criteria_text(criteria, "is_cvd");
    check[9] = bool_text(glycaemia);
    check[10] = bool_text(lipids);
    check[11] = criteria_text(criteria, "is_ckd_any");
    check[12] = criteria_text(criteria, "is_depression");
    check[13] = criteria_text(criteria, "is_memory_issues");
    check[14] = bool_text(social_issues);
    check[15] = criteria_text(criteria, "is_family_cvd_risk");
    check[16] = criteria_text(criteria, "is_family_neo_risk");
    // Both limits are strict and the age is not truncated here: a man of 40 gives false, of 40.5
    // true.
    check[17] = bool_text((man && age > 40.0) || (woman && age > 50.0));
    check[18] = bool_text(man);
    // Checks 19, 22, 26, 27, 28 and 35 do not depend on the patient.
    check[19] = "false";
    check[20] = bool_text(lpa > 0);
    check[21] = bool_text(score > 0.0);
    check[22] = "true";
    // Checks 23, 24, 29 and 30 below copy earlier ones, so they must be set after checks 1, 2 and
    // 9.
    check[23] = check[1];
    check[24] = check[2];
    check[25] = py_lower(py_str(py_or(py_get(criteria, "is_nutrition_bad", false),
                                      py_get(criteria, "is_overweight_or_obese", false))));
    check[26] = "true";
    check[27] = "false";
    check[28] = "true";
    check[29] = check[9];
    check[30] = check[9];
    check[31] = bool_text(woman);
    check[32] = bool_text(woman && age >= 50);
    check[33] = bool_text(age >= 50);
    check[34] = bool_text(age >= 50 || (age >= 40 && fam_jelito));
    check[35] = "false";

    // The same two cases as check 34: at 42 a relative's bowel cancer is needed, while from 50 the
    // screening text is used with or without one.
    std::string termin4;
    if (age >= 50)
        termin4 = "Co 10 lat (Przesiew)";
    else if (age >= 40 && fam_jelito)
        termin4 = "Wskazana (Obciążenie: rak jelita)";

    std::string remarks = clean_block_c_text(epicrisis);
    const std::string diagnoses = py_strip(py_str(diagnoses_value));
    const std::string diagnoses_lower = py_lower(diagnoses);
    const bool has_diagnoses =
        !diagnoses.empty() && diagnoses_lower != "none" && diagnoses_lower != "null";
    // The diagnoses are put in front only when the epicrisis does not mention them yet; the stem
    // "ROZPOZN" covers the inflected forms.
    const std::string remarks_upper = py_upper(remarks);
    if (has_diagnoses && !contains(remarks_upper, "ICD-10") &&
        !contains(remarks_upper, "ROZPOZN")) {
        std::string named = diagnoses;
        // One "(" anywhere is taken to mean that the names are already there, and the whole list
        // is left as it is.
        if (!contains(diagnoses, "(")) named = _translate_icd_codes(diagnoses);
        // A "|" or a line break in a diagnosis would split the line and shift the form's fields.
        remarks = "Rozpoznania ICD-10: " + clean_block_c_text(named) + ". " + remarks;
    }

    std::vector<std::string> parts;
    parts.reserve(64);
    for (int i = 1; i <= 35; ++i)
        parts.push_back("check" + std::to_string(i) + ":" + check[static_cast<std::size_t>(i)]);
    // Zero means no value: a score of 4.2 prints as "score:4.2 %", a score of 0 as a bare
    // "score:".
    parts.push_back(lpa > 0 ? "Lp:" + py_float(lpa) : "Lp:");
    parts.push_back(ryzyko1 == "n/a" ? std::string("ryzyko1:") : "ryzyko1:" + std::string(ryzyko1));
    parts.push_back(score > 0.0 ? "score:" + py_float(score) + " %" : "score:");
    parts.push_back("ryzyko2:" + std::string(ryzyko2));
    parts.push_back("ryzyko3:" + std::string(ryzyko3));
    parts.push_back(std::string("termin1:") + (woman ? "Wg kalendarza (Cytologia)" : ""));
    parts.push_back(std::string("termin2:") + (woman && age >= 50 ? "Wg kalendarza (Mammo)" : ""));
    parts.push_back(std::string("termin3:") + (age >= 50 ? "Corocznie (FOBT)" : ""));
    parts.push_back("termin4:" + termin4);
    parts.push_back("termin5:");
    parts.push_back("sposob:Zalecana dieta śródziemnomorska; ograniczenie soli.");
    parts.push_back("aktywnosc:Wskazany wysiłek fizyczny 5x w tygodniu 30 min.");
    parts.push_back("inne:");
    parts.push_back("inne2:");
    parts.push_back("inne3:");
    parts.push_back("inne4:");
    parts.push_back("uwagi:" + remarks);
    for (const auto& [field, value] : vaccinations) parts.push_back(field + ":" + value);

    // The separator goes before each part but the first, so the line does not end in "|", which
    // would add an empty field.
    std::string line;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) line += '|';
        line += parts[i];
    }
    return line;
}

}  // namespace kelvora
