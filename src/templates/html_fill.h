#pragma once
// Filling a printable page: bracketed placeholders become HTML-escaped values.
#include <string>
#include <string_view>
#include <vector>

namespace kelvora::templates {

// Escapes the four characters that could end an element text or a double-quoted attribute.
std::string html_escape(std::string_view text);

struct Substitution {
    std::string placeholder;
    std::string value;
    bool markup = false;  // true only for markup this program builds itself (logo, sections)
};

// Replaces every occurrence of each placeholder in the page, values escaped unless marked as
// markup. One pass over the page: an inserted value is never searched again, so a patient text
// that happens to contain "[PACJENT_PESEL]" stays as typed. Where two placeholders could start
// at the same place, the earlier one in the list wins.
std::string fill_template(std::string_view page, const std::vector<Substitution>& substitutions);

}  // namespace kelvora::templates
