// The OCR answer (transcription and record) and the report's payload and answer.
#include "ai/ocr_protocol.h"
#include "ai/prompts.h"
#include "core/log.h"
#include "fuzz_target.h"
#include "json_inputs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Static, so the sinks are built on the first input and last until exit: log lines go to two
    // empty lambdas for the whole run.
    static const kelvora::log::ScopedSinks quiet(kelvora::log::Sinks{
        [](const std::string&) {}, [](const std::string&, const std::string&) {}});
    const std::string text(kelvora::fuzz::bytes_of(data, size));
    const kelvora::ai::OcrResult result = kelvora::ai::parse_ocr_answer(text);
    // The one result that is checked: json_data must be an object even for text with no JSON in
    // it. The calls below only have to return; the replace handler keeps dump from throwing on
    // strings that are not valid UTF-8.
    if (!result.json_data.is_object()) kelvora::fuzz::fail();
    (void)result.json_data.dump(2, ' ', false, kelvora::Json::error_handler_t::replace);
    (void)kelvora::ai::build_report_payload(text);
    (void)kelvora::ai::split_report_answer(text);
    return 0;
}

std::vector<std::string> kelvora_fuzz_generated_inputs() {
    using namespace kelvora::fuzz;
    // Taken from the protocol's constant, so the inputs below still hit the separator if its text
    // changes.
    const std::string sep(kelvora::ai::OCR_JSON_SEPARATOR);
    return {
        "Wypis ze szpitala\nRR 140/90\n" + sep + R"({"wiek": 62, "plec": "M", "sbp": 140})",
        "Tekst\n```json\n{\"wiek\": 54}\n```\nkoniec",
        "Tekst ``` {\"a\": 1} ``` dalej",
        "przed {\"wiek\": 70, \"hdl\": 40} po",
        "Tekst\n" + sep + "{\"x\": " + nested_arrays(100'000) + "}",
        "Tekst\n" + sep + many_keys(40'000, "pole"),
        "Blok A\n---[SEPARATOR]---\nBlok B",
        R"({"wiek": 54, "wywiad": "PESEL 44051401359", "nazwa": "Łódź"})",
    };
}
