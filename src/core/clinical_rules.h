#pragma once
// Clinical criteria, the SCORE2 adapter, global risk and ICD-10 name translation.
#include <filesystem>
#include <iosfwd>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"

namespace kelvora {

// ICD-10 code (upper case, as in the file) -> name.
using IcdMap = std::map<std::string, std::string, std::less<>>;

// ICD_10_TRANSLATOR_MAP: empty until load_icd_map fills it at start-up, read-only afterwards.
const IcdMap& icd_10_translator_map();

// "icd_map.json" in executable_dir() (core/executable_dir.h), set by the program at start-up.
std::filesystem::path default_icd_map_path();

// Fills the map from the file and reports the count on the console. An unreadable or
// invalid file leaves the map as it was; returns whether the map was replaced.
bool load_icd_map(const std::filesystem::path& file, std::ostream& console);
bool load_icd_map();  // default_icd_map_path(), console = std::cout

// "i10, E11" -> "I10 (Nadciśnienie), E11". Pieces already carrying a name pass unchanged.
std::string _translate_icd_codes(std::string_view text);
std::string _translate_icd_codes(std::string_view text, const IcdMap& map);

// The criteria map (fixed key order). interview_lower is the interview text, lower-cased.
Json get_clinical_criteria(const Record& record, std::string_view interview_lower);

// Established cardiovascular disease or severe kidney disease: no SCORE2.
bool check_clinical_exclusion(const Json& criteria);

struct LocalScore {
    double score = 0.0;
    std::string category;
    std::string model_used;
    std::vector<std::string> notes;  // the engine's notes; the flows do not show them
};

inline constexpr std::string_view MISSING_AGE_MESSAGE = "Brak wieku do obliczenia SCORE2.";

// Record -> SCORE2 engine (non-strict). Throws std::invalid_argument(MISSING_AGE_MESSAGE).
LocalScore local_calculate_score(const Record& record, const Json& criteria);

struct GlobalRisk {
    std::string risk;      // one of the four category names
    std::string reason;    // the rule that set the level
    std::string lpa_risk;  // Lp(a) category name, or "n/a"
};

GlobalRisk determine_global_risk(const Record& record, const Json& criteria,
                                 std::string_view score_risk,
                                 std::string_view model_used = "SCORE2");

// "niskie" 0 ... "bardzo wysokie" 3; any other text 0.
int risk_level(std::string_view category);
std::string_view risk_name(int level);

}  // namespace kelvora
