#pragma once
// The IPZ form for one line of the command-line calculator (kelvora-calc --ipz-form DIR).
#include <string>

#include "core/json.h"

namespace kelvora::templates {

// The file bytes of the filled IPZ form for one input line; kelvora-calc writes them with
// platform::write_temp_html. Block C is pipeline_result["block_c"]; the staff member and the
// patient come from the line's optional objects "doctor" {title, name, surname, npwz} and
// "patient" {name, surname, pesel}.
// Throws std::runtime_error with a Polish message for a result without block C (or with an
// "error").
[[nodiscard]] std::string ipz_form_bytes_for_line(const Json& line, const Json& pipeline_result);

}  // namespace kelvora::templates
