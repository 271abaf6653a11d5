#include "workspaces/physio/logika_fizjo.h"

#include "core/pyfmt.h"
#include "privacy/scrubbed.h"
#include "workspaces/common/py_json.h"
#include "workspaces/common/text_util.h"

namespace kelvora::logika_fizjo {

using namespace workspaces::detail;

namespace {

[[nodiscard]] const Json* member(const Json& paczka, const char* key) {
    if (!paczka.is_object()) return nullptr;
    const auto it = paczka.find(key);
    return it == paczka.end() ? nullptr : &*it;
}

[[nodiscard]] std::string as_text(const Json& value) {
    return value.is_string() ? value.get<std::string>() : py_str(value);
}

// The procedures joined, as typed; empty when there are none.
[[nodiscard]] std::string procedures_text(const Json* zabiegi) {
    if (zabiegi == nullptr || zabiegi->is_null()) return {};
    if (!zabiegi->is_array()) return as_text(*zabiegi);
    std::string out;
    for (const Json& item : *zabiegi) {
        if (!out.empty()) out += ", ";
        out += as_text(item);
    }
    return out;
}

std::string one_line(const Json& value) { return py_json_dumps(value); }

}  // namespace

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
    const ai::Prompt message = build_physio_message(paczka_danych, patient);
    try {
        return strip_bold_and_headings(agent.generate_text(message, 0.4));
    } catch (...) {
        return "Błąd generowania planu fizjoterapii: " + current_exception_text();
    }
}

}  // namespace kelvora::logika_fizjo
