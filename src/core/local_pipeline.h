#pragma once
// The local (no AI) part of the IPZ report flow and of the block C copy action.
#include <string>
#include <string_view>
#include <vector>

#include "core/block_c.h"
#include "core/clinical_rules.h"
#include "core/json.h"

namespace kelvora {

enum class Flow {
    report,  // "🚀 GENERUJ RAPORT": diagnoses translated, excluded patients "Brak (Wtórna)"
    copy,    // "📋 KOPIUJ BLOK C": diagnoses as entered, excluded patients "Brak"
};

struct LocalResults {
    Record record;  // the flow's copy, with rozpoznania_icd10 and _raw_icd_for_logic set
    Json criteria;
    bool excluded = false;
    double score = 0.0;
    std::string category;  // SCORE2 category as the flow has it
    std::string model_used;
    GlobalRisk risk;
    VaccinationList vaccinations;
    std::vector<std::string> notes;  // the SCORE2 engine's notes
};

// Criteria, exclusion, SCORE2, global risk and vaccinations, in the flows' order.
// Throws std::invalid_argument(MISSING_AGE_MESSAGE) when SCORE2 is due and the age is missing.
LocalResults compute_local_results(Record record, std::string_view interview, Flow flow);

// The report payload sent to the model, keys in their fixed order.
Json build_report_payload(const LocalResults& results, std::string_view interview);

// Block B without the copy markers, trimmed: the epicrisis of block C in the report flow.
std::string strip_copy_markers(std::string_view block_b);

// Block C without the copy markers, for the printed form (the clipboard keeps them): each marker
// goes with the separators around it, the texts either side joined by one space.
std::string drop_copy_markers(std::string_view block_c);

// Block C from the results; epicrisis is block B as the flow passes it.
std::string block_c_for(const LocalResults& results, std::string_view epicrisis);

// The whole local pipeline as one JSON object: criteria, excluded, score, category,
// model_used, risk, reason, lpa_risk, vaccinations ([field, value] pairs), block_c, notes.
// Throws like compute_local_results.
Json run_local_pipeline(const Record& record, std::string_view interview, Flow flow,
                        std::string_view epicrisis = {});

// One request line of kelvora-calc: {"record": {...}, "interview": "...", "flow": "report"|"copy",
// "epicrisis": "..."} -> the pipeline's object, or {"error": "<Polish message>"}. Never throws.
Json process_calc_line(std::string_view line);

}  // namespace kelvora
