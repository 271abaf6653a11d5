#pragma once
// The six printable pages, kept as .html files in src/templates/html and embedded at build time.
// Each is UTF-8 text with bracketed placeholders (the IPZ form carries its own fill script and is
// converted to Windows-1250 only when written).
#include <string_view>

namespace kelvora::templates {

extern const std::string_view TEMPLATE_HTML;                // IPZ form, filled from block C
extern const std::string_view TEMPLATE_PASSPORT_PRINT;      // "Informacja o stanie zdrowia"
extern const std::string_view TEMPLATE_DIAGNOSES;           // "Karta Diagnostyczna"
extern const std::string_view TEMPLATE_EDUCATION;           // "Zalecenia Edukacyjne"
extern const std::string_view TEMPLATE_EDUCATION_SCHEDULE;  // "Harmonogram Opieki (IPOM)"
extern const std::string_view TEMPLATE_PHYSIO;              // "Plan Rehabilitacji"

}  // namespace kelvora::templates
