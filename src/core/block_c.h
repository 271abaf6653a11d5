#pragma once
// Vaccination advice and block C, the one-line data string of the printable IPZ form.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json.h"

namespace kelvora {

// Exactly twelve (field, value) pairs: szczepienie1, schemat_szczepienia1, ... 6.
using VaccinationList = std::vector<std::pair<std::string, std::string>>;

VaccinationList local_vaccination_logic(const Record& record, const Json& criteria);

// ryzyko2: the SCORE2 category as the flow has it; ryzyko3: the global risk name;
// ryzyko1: the Lp(a) risk text or "n/a"; epicrisis: block B.
std::string local_generate_block_c(const Record& record, const Json& criteria, double score,
                                   std::string_view ryzyko2, std::string_view ryzyko3,
                                   std::string_view ryzyko1, const VaccinationList& vaccinations,
                                   std::string_view epicrisis);

// The remarks field: text made safe for the line (no "|", no line breaks, no double quotes).
std::string clean_block_c_text(std::string_view text);

}  // namespace kelvora
