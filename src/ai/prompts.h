#pragma once
// The fixed prompts of the OCR extraction and of the IPZ report (Polish, sent verbatim).
#include <string_view>

#include "ai/prompt.h"

namespace kelvora::ai {

extern const FixedText OCR_EXTRACTION_PROMPT;
// Appended right after the extraction prompt.
extern const FixedText OCR_TECHNICAL_INSTRUCTION;
extern const FixedText REPORT_GENERATION_PROMPT;

inline constexpr std::string_view OCR_JSON_SEPARATOR = "---JSON_DATA_START---";
inline constexpr std::string_view REPORT_SEPARATOR = "---[SEPARATOR]---";

}  // namespace kelvora::ai
