/*
 * Turns the workspace's data package into one model request and the model's reply into a
 * plain-text plan. physio_source_text first joins documentation and remarks under a character
 * limit; build_physio_message scrubs the package's values, fills the prompt's placeholders and
 * appends source text and record; generuj_plan_fizjo sends the request and cleans the answer.
 * Nothing is kept between calls.
 */
#include "workspaces/physio/logika_fizjo.h"

#include "core/pyfmt.h"
#include "privacy/scrubbed.h"
#include "workspaces/common/py_json.h"
#include "workspaces/common/text_util.h"

namespace kelvora::logika_fizjo {

using namespace workspaces::detail;

namespace {

// Gives null both for a missing key and for a package that is not an object, so callers need one
// check for an absent value.
[[nodiscard]] const Json* member(const Json& paczka, const char* key) {
    if (!paczka.is_object()) return nullptr;
    const auto it = paczka.find(key);
    return it == paczka.end() ? nullptr : &*it;
}

// Strings are taken as they stand, without JSON quotes; other values go through py_str.
[[nodiscard]] std::string as_text(const Json& value) {
    return value.is_string() ? value.get<std::string>() : py_str(value);
}

// The procedures joined, as typed; empty when there are none.
[[nodiscard]] std::string procedures_text(const Json* zabiegi) {
    if (zabiegi == nullptr || zabiegi->is_null()) return {};
    if (!zabiegi->is_array()) return as_text(*zabiegi);
    std::string out;
    for (const Json& item : *zabiegi) {
        // The comma depends on the text so far, not on the index, so an empty first item leaves no
        // leading comma.
        if (!out.empty()) out += ", ";
        out += as_text(item);
    }
    return out;
}

// The first `n` characters (code points) of a text.
[[nodiscard]] std::string_view first_code_points(std::string_view text, std::size_t n) {
    std::size_t at = 0;
    // Steps by whole decoded characters, so the cut never lands inside a multi-byte one.
    for (; at < text.size() && n > 0; --n) at += decode_at(text, at).size;
    return text.substr(0, at);
}

std::string one_line(const Json& value) { return py_json_dumps(value); }

}  // namespace

std::string physio_source_text(std::string_view documentation, std::string_view remarks,
                               std::size_t limit) {
    constexpr std::string_view HEADER = "DANE Z DOKUMENTACJI:\n";
    constexpr std::string_view GAP = "\n\n";
    const std::string remarks_part =
        remarks.empty() ? std::string() : "UWAGI KLINICZNE:\n" + std::string(remarks);
    if (documentation.empty()) return remarks_part;
    const std::string documentation_part = std::string(HEADER) + std::string(documentation);
    // The comparison comes first because the subtraction is unsigned: remarks longer than the
    // limit must give 0, not a huge wrapped value.
    const std::size_t room =
        count_code_points(remarks_part) < limit ? limit - count_code_points(remarks_part) : 0;
    if (remarks_part.empty())
        return std::string(first_code_points(documentation_part + std::string(GAP), room));
    // The gap before the remarks stays, so that the cut text never runs into their heading.
    if (room <= count_code_points(HEADER) + GAP.size()) return remarks_part;
    // With a limit of 100 and a remarks part of 30, room is 70: 68 characters of headed
    // documentation, 2 for the gap, then the 30.
    return std::string(first_code_points(documentation_part, room - GAP.size())) +
           std::string(GAP) + remarks_part;
}

ai::Prompt build_physio_message(const Json& paczka_danych, const ScrubContext& patient) {
    const Json* visits = member(paczka_danych, "liczba_wizyt");
    const Json* source = member(paczka_danych, "tekst_zrodlowy");
    const std::string source_text =
        source == nullptr || source->is_null() ? std::string() : as_text(*source);
    const Json* record = member(paczka_danych, "metryczka");

    const Scrubbed scrubbed_source = scrub(source_text, patient);
    const Scrubbed record_json =
        anonymize(record == nullptr ? Json::object() : *record, patient).write(one_line);

    // The procedure names are typed by the user: they may hold a name or a phone number.
    ai::Prompt message(PHYSIO_PROMPT);
    const std::string procedures = procedures_text(member(paczka_danych, "zabiegi"));
    if (procedures.empty()) {
        message.fill("[LISTA_ZABIEGOW]", NO_PROCEDURES_TEXT);
    } else {
        message.fill("[LISTA_ZABIEGOW]", scrub(procedures, patient));
    }
    if (visits == nullptr || visits->is_null()) {
        message.fill("[LICZBA_WIZYT]", 10LL);
    } else {
        message.fill("[LICZBA_WIZYT]", scrub(as_text(*visits), patient));
    }
    message << "\n--- DANE PACJENTA ---\n"
            << scrubbed_source << "\n\n--- METRYCZKA ---\n"
            << record_json;
    return message;
}

std::string generuj_plan_fizjo(TextGenerator& agent, const Json& paczka_danych,
                               const ScrubContext& patient) {
    // Built outside the try, so a scrubber failure reaches the caller instead of being returned as
    // a failed plan.
    const ai::Prompt message = build_physio_message(paczka_danych, patient);
    try {
        return strip_bold_and_headings(agent.generate_text(message, 0.4));
    } catch (...) {
        return "Błąd generowania planu fizjoterapii: " + current_exception_text();
    }
}

}  // namespace kelvora::logika_fizjo
