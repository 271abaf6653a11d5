/*
 * Builds the prompts for the OCR and report calls and takes the model's free-form answers apart.
 * An OCR answer is cut into transcription and JSON text, the JSON is read into a record, and
 * parse_ocr_answer joins the two. An answer in an unexpected shape falls through to simpler rules
 * and at worst leaves an empty record instead of raising a parse error. Report data is scrubbed
 * before it enters a prompt, and the report answer is split at its separator into two cleaned
 * blocks.
 */
#include "ai/ocr_protocol.h"

#include "ai/prompts.h"
#include "ai/text_util.h"
#include "core/json_read.h"
#include "core/log.h"
#include "privacy/scrubbed.h"

namespace kelvora::ai {
namespace {

constexpr std::string_view FENCE = "```";
constexpr std::string_view JSON_FENCE = "```json";

// The longer fence must go first because it starts with the shorter one. "```json{}```" becomes
// "{}"; in the other order the word "json" would stay in front and break parsing.
std::string strip_fences(std::string_view part) {
    return py_strip(replace_all(replace_all(part, JSON_FENCE, ""), FENCE, ""));
}

// The error text is written only on failure and only if a pointer is given. Excessive depth has
// its own message; other faults use the parser's.
std::optional<Json> try_parse(std::string_view text, std::string* error) {
    JsonRead read = read_json(text);
    if (!read.value && error)
        *error =
            read.fault == JsonReadFault::too_deep ? json_read_error_pl(read) : read.parser_message;
    return std::move(read.value);
}

// A record must be an object; a list or a number from the model counts as no record.
Json as_record(std::optional<Json> value) {
    if (value && value->is_object()) return std::move(*value);
    return Json::object();
}

}  // namespace

Prompt build_ocr_prompt(const Scrubbed& kbz_text) {
    Prompt prompt(OCR_EXTRACTION_PROMPT);
    prompt << OCR_TECHNICAL_INSTRUCTION;
    if (!kbz_text.empty()) prompt << "\n\n--- KONTEKST ---\n" << kbz_text;
    return prompt;
}

OcrCut cut_ocr_answer(std::string_view a) {
    OcrCut cut;
    // Text after a second separator is dropped: "T", separator, "J", separator, "X" gives
    // transcription T and JSON part J.
    if (const auto sep = a.find(OCR_JSON_SEPARATOR); sep != std::string_view::npos) {
        cut.transcription = py_strip(a.substr(0, sep));
        const auto rest_begin = sep + OCR_JSON_SEPARATOR.size();
        const auto second = a.find(OCR_JSON_SEPARATOR, rest_begin);
        cut.json_part =
            py_strip(a.substr(rest_begin, second == std::string_view::npos ? std::string_view::npos
                                                                           : second - rest_begin));
    } else if (const auto jf = a.find(JSON_FENCE); jf != std::string_view::npos) {
        // The search for the closing fence starts behind the whole opening one, so it cannot find
        // the opening again. Text after the closing fence is dropped.
        const auto inner = jf + JSON_FENCE.size();
        if (const auto close = a.find(FENCE, inner); close != std::string_view::npos) {
            cut.json_part = py_strip(a.substr(inner, close - inner));
            cut.transcription = py_strip(a.substr(0, jf));
        } else {
            // No fence follows the JSON fence here, so a pair exists only if a plain fence came
            // before it.
            const auto open = a.find(FENCE);
            const auto pair_close =
                open == std::string_view::npos ? open : a.find(FENCE, open + FENCE.size());
            if (pair_close != std::string_view::npos) {
                const auto body = open + FENCE.size();
                cut.json_part = py_strip(a.substr(body, pair_close - body));
                cut.transcription = py_strip(a.substr(0, open));
            } else {
                // An answer cut off inside its JSON fence is kept whole as the transcription, with
                // an empty record.
                cut.transcription = std::string(a);
                cut.json_part = "{}";
            }
        }
    } else {
        // Spans from the first opening to the last closing brace, including any prose between two
        // objects. "A {"x":1} B" gives {"x":1} as JSON and leaves both letters as transcription;
        // "} {" fails the order check and stays text.
        const auto first = a.find('{');
        const auto last = a.rfind('}');
        if (first != std::string_view::npos && last != std::string_view::npos && last > first) {
            const std::string_view stretch = a.substr(first, last - first + 1);
            cut.json_part = std::string(stretch);
            cut.transcription = py_strip(replace_all(a, stretch, ""));
        } else {
            cut.transcription = std::string(a);
            cut.json_part = "{}";
        }
    }
    // Also covers the separator rule, whose JSON part may still be wrapped in fences.
    cut.json_part = strip_fences(cut.json_part);
    return cut;
}

// The second attempt runs only when the first does not parse. `[{"a":1}]` is valid JSON but a
// list, so it gives the empty object at once, while `Wynik: {"a":1}.` fails first and is then read
// from its braces.
Json read_ocr_json(std::string_view json_part) {
    if (json_part.empty()) return Json::object();
    std::string error;
    if (auto parsed = try_parse(json_part, &error)) {
        kelvora::log::print("[DEBUG OCR] SUKCES: Znaleziono poprawny JSON.");
        return as_record(std::move(parsed));
    }
    // The parser quotes what it last read, which is the patient's text.
    kelvora::log::print("[DEBUG OCR] Błąd parsowania JSON: " + clean_text(error));
    const auto first = json_part.find('{');
    const auto last = json_part.rfind('}');
    if (first == std::string_view::npos || last == std::string_view::npos || last < first)
        return Json::object();
    return as_record(try_parse(json_part.substr(first, last - first + 1), nullptr));
}

OcrResult parse_ocr_answer(std::string_view answer) {
    OcrCut cut = cut_ocr_answer(answer);
    OcrResult result;
    result.json_data = read_ocr_json(cut.json_part);
    result.raw_text = std::move(cut.transcription);
    // The note is added only when there is a record to show for it; if both parts are empty,
    // raw_text stays empty.
    if (result.raw_text.empty() && !result.json_data.empty())
        result.raw_text = std::string(OCR_RECOVERY_NOTE);
    return result;
}

Scrubbed build_report_payload(const std::string& validated_data_json, const ScrubContext& patient) {
    const JsonRead read = read_json(validated_data_json);
    if (read.value)
        return anonymize(*read.value, patient).write([](const Json& value) {
            return value.dump(2, ' ', false, Json::error_handler_t::replace);
        });
    // Too deep to rebuild, or not JSON at all: it still leaves only as scrubbed text.
    if (read.fault == JsonReadFault::too_deep)
        kelvora::log::print("[RAPORT] Dane raportu: " + json_read_error_pl(read) +
                            "; wysłano je jako tekst po anonimizacji.");
    else
        kelvora::log::print(
            "[RAPORT] Dane raportu nie są poprawnym JSON; wysłano je jako tekst po anonimizacji.");
    return scrub(validated_data_json, patient);
}

Prompt build_report_prompt(const Scrubbed& payload) {
    Prompt prompt(REPORT_GENERATION_PROMPT);
    prompt << "\n--- DANE ---\n" << payload;
    return prompt;
}

// Order matters: with "BLOK A" ahead of the full heading, ": ANALIZA KLINICZNA" would be left
// behind. The bare "**" comes last and clears what remains of bold headings: "**BLOK A**" first
// shrinks to "****", then to nothing. Phrases are removed wherever they occur, also inside
// sentences.
std::string clean_report_block(std::string_view block) {
    static constexpr std::string_view PHRASES[] = {
        "BLOK A: ANALIZA KLINICZNA",
        "## BLOK A",
        "BLOK A",
        "ANALIZA KLINICZNA (Fakty)",
        "BLOK B: EPIKRYZA I PLAN POSTĘPOWANIA",
        "## BLOK B",
        "BLOK B",
        "EPIKRYZA (Holistyczny)",
        "**BLOK A**",
        "**BLOK B**",
        "**",
    };
    std::string text(block);
    for (const auto phrase : PHRASES) text = replace_all(text, phrase, "");
    return py_strip(text);
}

// Only the first separator cuts; a later one stays in block B.
std::pair<std::string, std::string> split_report_answer(std::string_view answer) {
    const auto sep = answer.find(REPORT_SEPARATOR);
    if (sep == std::string_view::npos)
        return {clean_report_block(answer), std::string(REPORT_SEPARATOR_MISSING)};
    return {clean_report_block(answer.substr(0, sep)),
            clean_report_block(answer.substr(sep + REPORT_SEPARATOR.size()))};
}

}  // namespace kelvora::ai
