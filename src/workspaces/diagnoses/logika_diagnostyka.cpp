/*
 * Turns a source text and the patient's record into the extraction and audit prompts, sends them
 * through _call_ai and shapes the answers. Source text and record values pass through scrub before
 * they fill a prompt slot. The helpers at the top turn record fields into the short texts the
 * audit prompt expects, with fixed wording for unknown values. Failures in the model call become
 * ordinary text, so callers have to tell them apart by content.
 */
#include "workspaces/diagnoses/logika_diagnostyka.h"

#include <vector>

#include "core/pyfmt.h"
#include "core/record.h"
#include "privacy/scrubbed.h"
#include "workspaces/common/text_util.h"

namespace kelvora::logika_diagnostyka {

using namespace workspaces::detail;

namespace {

// Gives nullptr for a missing key and for a record that is no object, but a valid pointer for a
// JSON null. It points into record and must not outlive it.
[[nodiscard]] const Json* member(const Record& record, const char* key) {
    if (!record.is_object()) return nullptr;
    const auto it = record.find(key);
    return it == record.end() ? nullptr : &*it;
}

// '{value} {unit}' for a non-zero number, printed as the record holds it ("67" stays "67").
[[nodiscard]] std::string patient_measure(const Record& record, const char* key,
                                          std::string_view unit) {
    const Json* value = member(record, key);
    // The audit prompt has rules for the words "Nieznany" and "Brak danych", so this wording must
    // stay in step with it. Missing, null and 0 give this text; an empty text or a flag gives the
    // data error.
    if (value == nullptr || value->is_null()) return "Nieznany (Brak danych)";
    if (value->is_string() && py_strip_view(value->get_ref<const std::string&>()).empty()) {
        return "Nieznany (Błąd danych)";
    }
    // A flag is no measure, so true is turned away before any reading as a number.
    const std::optional<double> number =
        value->is_boolean() ? std::nullopt : _safe_get_float_opt(record, key);
    if (!number) return "Nieznany (Błąd danych)";
    if (*number == 0.0) return "Nieznany (Brak danych)";
    std::string text = value->is_string() ? value->get<std::string>() : py_str(*value);
    text += ' ';
    text.append(unit);
    return std::string(py_strip_view(text));
}

[[nodiscard]] std::string patient_sex(const Record& record) {
    const Json* value = member(record, "plec");
    if (value == nullptr) return "Nieznana";
    if (value->is_null()) return {};
    return value->is_string() ? value->get<std::string>() : py_str(*value);
}

[[nodiscard]] bool flag_set(const Record& record, const char* key) {
    const Json* value = member(record, key);
    return value != nullptr && is_truthy(*value);
}

[[nodiscard]] std::string other_risks(const Record& record) {
    std::vector<std::string_view> risks;
    if (flag_set(record, "cukrzyca")) risks.push_back("Cukrzyca");
    if (flag_set(record, "is_ckd_any")) risks.push_back("PChN (z wywiadu)");
    if (risks.empty()) return "Brak istotnych w wywiadzie";
    std::string out;
    for (const std::string_view risk : risks) {
        if (!out.empty()) out += ", ";
        out.append(risk);
    }
    return out;
}

}  // namespace

std::string clean_ai_output(std::string_view text) { return strip_bold_and_headings(text); }

std::string _call_ai(TextGenerator& agent, const ai::Prompt& prompt, double temperature) {
    try {
        // Cleaning stands inside the try as well, so an exception from either step becomes the
        // error text.
        return clean_ai_output(agent.generate_text(prompt, temperature));
    } catch (...) {
        return "Błąd AI: " + current_exception_text();
    }
}

std::pair<std::string, std::string> generuj_ekstrakcje_strukturalna(TextGenerator& agent,
                                                                    std::string_view source_text,
                                                                    const ScrubContext& patient) {
    ai::Prompt prompt(PROMPT_EXTRACTION);
    prompt.fill("[TEKST]", scrub(source_text, patient));
    const std::string answer = _call_ai(agent, prompt, 0.1);
    // An error text from _call_ai has no separator either, so it leaves here as the first item.
    if (!contains(answer, EXTRACTION_SEPARATOR)) return {answer, std::string(NO_SEPARATOR_TEXT)};
    const std::vector<std::string_view> pieces = split(answer, EXTRACTION_SEPARATOR);
    // The check above ensures at least two pieces. Anything after a second separator is dropped:
    // A, B and C give A and B. The pieces are views into answer, so they are copied before it
    // goes.
    return {std::string(py_strip_view(pieces[0])), std::string(py_strip_view(pieces[1]))};
}

// The record's values are the verification panel's, typed or read from documents: scrubbed.
ai::Prompt build_audit_prompt(const Record& record, const Scrubbed& scrubbed_text,
                              const ScrubContext& patient) {
    ai::Prompt prompt(PROMPT_UNIVERSAL_AUDIT);
    prompt.fill("[WIEK]", scrub(patient_measure(record, "wiek", "lat"), patient));
    prompt.fill("[PLEC]", scrub(patient_sex(record), patient));
    prompt.fill("[EGFR]", scrub(patient_measure(record, "egfr", "ml/min"), patient));
    prompt.fill("[INNE_RYZYKA]", scrub(other_risks(record), patient));
    // The source text goes in last, so no later fill runs on a prompt that already holds it.
    prompt.fill("[TRESC_OCR]", scrubbed_text);
    return prompt;
}

std::string generuj_audyt_kliniczny(TextGenerator& agent, std::string_view source_text,
                                    const Record& record, const ScrubContext& patient) {
    try {
        return _call_ai(agent, build_audit_prompt(record, scrub(source_text, patient), patient),
                        0.3);
    } catch (...) {
        // Reading an odd record must not end the action either.
        return "Błąd AI: " + current_exception_text();
    }
}

}  // namespace kelvora::logika_diagnostyka
