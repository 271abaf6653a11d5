/*
 * Turns patient text into a history card and a certificate text through the model, and card data
 * into one "label:value|label:value" line for export. Both model calls follow the same path:
 * refuse very short input, scrub the text, fill the prompt, then tidy the answer. They report
 * failures inside their return value, while the export path calls no model and throws on wrongly
 * shaped input. The functions share no mutable state, so they need no order of calls.
 */
#include "workspaces/passport/logika_paszport.h"

#include <array>
#include <cmath>
#include <stdexcept>
#include <utility>
#include <vector>

#include "core/json_read.h"
#include "core/log.h"
#include "core/pyfmt.h"
#include "privacy/scrubbed.h"
#include "workspaces/common/text_util.h"

namespace kelvora::logika_paszport {

namespace {

using kelvora::py_strip_view;
using workspaces::detail::contains;
using workspaces::detail::count_code_points;
using workspaces::detail::current_exception_text;
using workspaces::detail::replace_all;
using workspaces::detail::replace_until_gone;

// Counted in code points, not bytes, so a Polish letter such as "ł" counts once: four characters
// are refused, five go to the model.
constexpr std::size_t MIN_TEXT_CHARS = 5;
// Far deeper than any card the prompt asks for; deeper answers are refused before parsing.
constexpr std::size_t MAX_ANSWER_NESTING = 64;
// This is a prefix of FENCE_JSON, so a search for it also hits the tagged opening; unwrap_fence
// therefore has to try the tagged form first.
constexpr std::string_view FENCE = "```";
constexpr std::string_view FENCE_JSON = "```json";

[[nodiscard]] bool too_short(std::string_view text) {
    return count_code_points(text) < MIN_TEXT_CHARS;
}

// The JSON inside a fenced answer, or the answer with stray fences removed.
[[nodiscard]] std::string unwrap_fence(std::string_view answer) {
    if (const std::size_t open = answer.find(FENCE_JSON); open != std::string_view::npos) {
        const std::size_t start = open + FENCE_JSON.size();
        // The search begins after the opening tag, otherwise it would find the opening's own
        // backticks. If the closing fence is missing, as in a cut-off answer, npos as the length
        // makes substr take everything to the end.
        const std::size_t close = answer.find(FENCE, start);
        const std::size_t len = close == std::string_view::npos ? close : close - start;
        return std::string(py_strip_view(answer.substr(start, len)));
    }
    if (contains(answer, FENCE)) return std::string(py_strip_view(replace_all(answer, FENCE, "")));
    return std::string(answer);
}

// A form value as text: null and missing are empty, other non-texts as Python prints them.
[[nodiscard]] std::string value_text(const Json& value) {
    if (value.is_null()) return {};
    if (value.is_string()) return value.get<std::string>();
    return py_str(value);
}

// Null passes through and later reads as an object without members; any other non-object throws.
// The result refers to the caller's own value, so that value must outlive it.
[[nodiscard]] const Json& require_object_or_null(const Json& value, const char* what) {
    if (!value.is_null() && !value.is_object()) {
        throw std::invalid_argument(std::string(what) + ": oczekiwano słownika");
    }
    return value;
}

[[nodiscard]] std::string member_text(const Json& object, const char* key) {
    if (object.is_null()) return {};
    const auto it = object.find(key);
    return it == object.end() ? std::string() : value_text(*it);
}

[[nodiscard]] const Json& list_member(const Json& object, const char* key) {
    // Static because the function returns a reference: a local empty list would be gone by the
    // time the caller reads it. A member of the wrong type is returned as it is, and item_fields
    // then throws on it.
    static const Json EMPTY_LIST = Json::array();
    if (object.is_null()) return EMPTY_LIST;
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return EMPTY_LIST;
    return *it;
}

// The trimmed texts under `keys` of every item, for the two structured lists.
template <std::size_t N>
[[nodiscard]] std::vector<std::array<std::string, N>> item_fields(
    const Json& list, const std::array<const char*, N>& keys, const char* what) {
    if (list.is_null()) return {};
    if (!list.is_array()) throw std::invalid_argument(std::string(what) + ": oczekiwano listy");
    std::vector<std::array<std::string, N>> rows;
    for (const Json& item : list) {
        // One item that is not an object rejects the whole list instead of being skipped. A
        // missing key, by contrast, gives an empty text, so each row keeps its N positions in the
        // order of keys.
        if (!item.is_object()) {
            throw std::invalid_argument(std::string(what) + ": element nie jest słownikiem");
        }
        std::array<std::string, N> row;
        for (std::size_t i = 0; i < N; ++i)
            row[i] = std::string(py_strip_view(member_text(item, keys[i])));
        rows.push_back(std::move(row));
    }
    return rows;
}

void print_history_error(std::string_view text) {
    kelvora::log::print(std::string("[BŁĄD AI HISTORIA]: ") + std::string(text));
}

[[nodiscard]] Json error_answer(std::string text) {
    Json out = Json::object();
    out["inne"] = std::move(text);
    return out;
}

}  // namespace

// Text that is too short gives an empty object, and a failure gives an object whose only member,
// "inne", holds the error message. Exceptions raised inside the try block are logged and do not
// reach the caller.
Json generuj_analize_historii(TextGenerator& agent, std::string_view raw_text,
                              const ScrubContext& patient) {
    if (too_short(raw_text)) return Json::object();
    try {
        ai::Prompt prompt(HISTORY_PROMPT);
        prompt.fill("{text_input}", scrub(raw_text, patient));
        const std::string answer = agent.generate_text(prompt, 0.1);
        const std::string body = unwrap_fence(py_strip_view(answer));

        JsonRead read = read_json(body, static_cast<int>(MAX_ANSWER_NESTING));
        if (!read.value) {
            print_history_error("Nie udało się sparsować JSON.");
            return error_answer("Błąd formatu danych od AI.");
        }
        const Json data = std::move(*read.value);
        // Valid JSON of another kind, such as a list, is thrown into the catch below, so it is
        // logged and answered like a failed model call.
        if (!data.is_object()) throw std::runtime_error("odpowiedź AI nie jest obiektem JSON");

        Json card = Json::object();
        // The answer's keys are unique already: appended without the object's linear search.
        auto& members = static_cast<Json::object_t::Container&>(card.get_ref<Json::object_t&>());
        // Every value is stored in its text form. The loop over LIST_KEYS depends on this, because
        // get_ref to a string throws on any other JSON type.
        for (const auto& [key, value] : data.items())
            members.emplace_back(key, workspaces::detail::text_form(value));
        for (const std::string_view key : LIST_KEYS) {
            const auto it = card.find(std::string(key));
            if (it == card.end()) continue;
            const auto& text = it->get_ref<const std::string&>();
            // The text refers to the very value being replaced; this works because the repaired
            // string is complete before the assignment overwrites it.
            if (!text.empty()) *it = _napraw_formatowanie_listy(text);
        }
        return card;
    } catch (...) {
        const std::string text = current_exception_text();
        print_history_error(text);
        return error_answer("Błąd przetwarzania: " + text);
    }
}

// The result is a displayable string in every case: the certificate, the no-data notice or an
// error message. A caller that must tell them apart can only look at the wording.
std::string generuj_epikryze_zaswiadczenie(TextGenerator& agent, std::string_view raw_text,
                                           const ScrubContext& patient) {
    if (too_short(raw_text)) return "Brak danych.";
    try {
        ai::Prompt prompt(CERTIFICATE_PROMPT);
        prompt.fill("{text_input}", scrub(raw_text, patient));
        return std::string(py_strip_view(agent.generate_text(prompt, 0.3)));
    } catch (...) {
        return "Błąd generowania epikryzy: " + current_exception_text();
    }
}

// Takes height in centimetres and weight in kilograms, with a decimal comma or point. For "180"
// and "80,0" it computes 80 / 1.8² and returns "24.69"; unusable input gives an empty string.
std::string _oblicz_bmi(std::string_view wzrost, std::string_view waga) {
    const auto height = workspaces::detail::parse_py_float(replace_all(wzrost, ",", "."));
    const auto weight = workspaces::detail::parse_py_float(replace_all(waga, ",", "."));
    // Only finite positive numbers: no "inf" or "0.00" from a typed "inf" reaches the card.
    if (!height || !weight || !std::isfinite(*height) || !std::isfinite(*weight) ||
        *height <= 0.0 || *weight <= 0.0) {
        return {};
    }
    const double bmi = *weight / std::pow(*height / 100.0, 2.0);
    // Two finite inputs can still overflow, for instance a huge weight over a tiny height, so the
    // quotient needs its own check.
    if (!std::isfinite(bmi)) return {};
    // Not printf: under a decimal-comma locale it would write "24,69" into the export line.
    return py_fixed(bmi, 2);
}

// Breaks a one-line list before each item that looks like a code: "I10 x, E11 y" becomes two
// lines, while "kaszel, katar" stays whole. Text that already has a line break is returned
// unchanged.
std::string _napraw_formatowanie_listy(std::string_view text) {
    if (text.empty() || contains(text, "\n")) return std::string(text);
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The length test comes first, so the look-ahead of three bytes stays inside the text.
        // Bytes of multi-byte UTF-8 letters fall outside both ASCII ranges and cannot match.
        if (text[i] == ',' && i + 3 < text.size() && text[i + 1] == ' ' && text[i + 2] >= 'A' &&
            text[i + 2] <= 'Z' && text[i + 3] >= '0' && text[i + 3] <= '9') {
            out.push_back('\n');
            ++i;  // the blank goes with the comma
            continue;
        }
        out.push_back(text[i]);
    }
    return out;
}

// Removes the export line's own separators, "|" and ":", from a value. The order of steps matters:
// "\r\n" goes before "\n" or a stray "\r" would stay, and " | " before "|" or it would turn into "
// / ". For example, "a | b:c" becomes "a; b - c".
std::string _oczysc_i_sformatuj_wartosc(const Json& value) {
    std::string text(py_strip_view(value_text(value)));
    text = replace_all(text, "\r\n", "; ");
    text = replace_all(text, "\n", "; ");
    text = replace_all(text, " | ", "; ");
    text = replace_all(text, "|", "/");
    text = replace_all(text, ":", " - ");
    text = replace_all(text, ";;", ";");
    text = replace_until_gone(text, "  ", " ");
    // Gives "a;b" its missing blank but doubles the one in "a; b"; the next step reduces such runs
    // to a single blank.
    text = replace_all(text, ";", "; ");
    text = replace_until_gone(text, ";  ", "; ");
    return std::string(py_strip_view(text));
}

std::string _formatuj_rozpoznania_icd(const Json& rozpoznania) {
    std::string out;
    for (const auto& [kod, opis] : item_fields<2>(rozpoznania, {"kod", "opis"}, "rozpoznania")) {
        std::string entry;
        // With both parts the entry reads "I10 (opis)"; with one part it is that part alone,
        // without brackets, and a row with neither is dropped.
        if (!kod.empty() && !opis.empty()) {
            entry = kod + " (" + opis + ")";
        } else {
            entry = kod.empty() ? opis : kod;
        }
        if (entry.empty()) continue;
        if (!out.empty()) out += "; ";
        out += entry;
    }
    return out;
}

std::string _formatuj_leki(const Json& leki) {
    std::string out;
    for (const auto& fields : item_fields<3>(leki, {"nazwa", "dawka", "sposób"}, "leki")) {
        std::string entry;
        for (const std::string& part : fields) {
            // Empty parts are skipped before the blank is added, so a drug without a dose has no
            // double space between name and directions.
            if (part.empty()) continue;
            if (!entry.empty()) entry.push_back(' ');
            entry += part;
        }
        if (entry.empty()) continue;
        if (!out.empty()) out += "; ";
        out += entry;
    }
    return out;
}

// Throws std::invalid_argument when an argument is neither null nor an object, or when a diagnosis
// or drug list is malformed; there is no catch here, so callers must handle it.
std::string generuj_ciag_somed_paszport(const Json& dane_z_diagnostyki,
                                        const Json& pola_historii_gui,
                                        const Json& pola_antropometrii) {
    const Json& diag = require_object_or_null(dane_z_diagnostyki, "dane_z_diagnostyki");
    const Json& form = require_object_or_null(pola_historii_gui, "pola_historii_gui");
    const Json& measures = require_object_or_null(pola_antropometrii, "pola_antropometrii");

    const std::string diagnoses = _formatuj_rozpoznania_icd(list_member(diag, "rozpoznania"));
    const std::string drugs = _formatuj_leki(list_member(diag, "leki"));

    std::string bmi = member_text(measures, "bmi");
    const std::string height = member_text(measures, "wzrost");
    const std::string weight = member_text(measures, "waga");
    // A BMI already entered wins, even if it disagrees with height and weight; it is computed only
    // when blank and both measures are present.
    if (py_strip_view(bmi).empty() && !py_strip_view(height).empty() &&
        !py_strip_view(weight).empty()) {
        bmi = _oblicz_bmi(height, weight);
    }

    // The array order is the order of the exported line. Structured diagnoses and drugs replace
    // the form's text entirely when they yield anything; the two are not merged.
    const std::pair<std::string_view, std::string> items[] = {
        {"przewlekłe", diagnoses.empty() ? member_text(form, "przewlekłe") : diagnoses},
        {"leki_stale", drugs.empty() ? member_text(form, "leki stałe") : drugs},
        {"szpital", member_text(form, "szpital")},
        {"zabiegi chirurgiczne", member_text(form, "zabiegi chirurgiczne")},
        {"uczulenia", member_text(form, "uczulenia")},
        {"obciążenia", member_text(form, "obciążenia")},
        {"uzależnienia", member_text(form, "uzależnienia")},
        {"przebyte", member_text(form, "przebyte")},
        {"wyniki", member_text(form, "wyniki")},
        {"INNE", member_text(form, "INNE")},
        {"wzrost", height},
        {"waga", weight},
        {"bmi", bmi},
        {"sbp", member_text(measures, "sbp")},
        {"dbp", member_text(measures, "dbp")},
    };

    std::string line;
    for (const auto& [label, raw] : items) {
        // Cleaning happens before the separators are added, so each "|" in the line divides fields
        // and each ":" ends a label. Empty values drop their label too: height 180 and weight 80
        // alone give "wzrost:180|waga:80|bmi:24.69".
        const std::string value = _oczysc_i_sformatuj_wartosc(Json(raw));
        if (value.empty()) continue;
        if (!line.empty()) line.push_back('|');
        line.append(label);
        line.push_back(':');
        line += value;
    }
    return line;
}

}  // namespace kelvora::logika_paszport
