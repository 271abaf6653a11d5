#pragma once
// The text side of the OCR and report protocol: building the prompts and cutting the model's
// answers apart. Pure functions apart from the console lines they write.
#include <string>
#include <string_view>
#include <utility>

#include "ai/prompt.h"
#include "core/json.h"

namespace kelvora::ai {

struct OcrResult {
    std::string raw_text;             // transcription, recovery note or error text
    Json json_data = Json::object();  // always an object
};

// The start of raw_text when the OCR call failed (run_ocr_extraction never throws).
inline constexpr std::string_view OCR_FAILURE_PREFIX = "[BŁĄD KRYTYCZNY OCR]: ";
inline constexpr std::string_view OCR_RECOVERY_NOTE =
    "--- DANE ODZYSKANE ---\n(AI zwróciło tylko strukturę danych)\n";
inline constexpr std::string_view REPORT_SEPARATOR_MISSING =
    "Błąd separatora (AI nie rozdzieliło sekcji).";

// Extraction prompt + technical instruction (+ the context section when kbz_text is not empty).
[[nodiscard]] Prompt build_ocr_prompt(const Scrubbed& kbz_text);

struct OcrCut {
    std::string transcription;
    std::string json_part;
};
// The three cutting rules (separator, JSON code fence, outermost braces), then the fences
// are removed from the JSON part.
[[nodiscard]] OcrCut cut_ocr_answer(std::string_view answer);

// Parses the JSON part (second attempt on its outermost braces). Anything that is not an
// object, or cannot be parsed, gives the empty object.
[[nodiscard]] Json read_ocr_json(std::string_view json_part);

// Cut, read and the recovery note for a transcription-less answer.
[[nodiscard]] OcrResult parse_ocr_answer(std::string_view answer);

// The payload scrubbed of personal data and written with two-space indentation; when it is not
// JSON (or too deep to rebuild), the text scrubbed as text.
[[nodiscard]] Scrubbed build_report_payload(const std::string& validated_data_json,
                                            const ScrubContext& patient = {});
[[nodiscard]] Prompt build_report_prompt(const Scrubbed& payload);

// Removes the heading phrases and bold markup the model tends to add, then trims.
[[nodiscard]] std::string clean_report_block(std::string_view block);
// (block A, block B); without the separator (cleaned answer, REPORT_SEPARATOR_MISSING).
[[nodiscard]] std::pair<std::string, std::string> split_report_answer(std::string_view answer);

}  // namespace kelvora::ai
