// The calculator's record line: parse, pipeline, answer as the tool prints it.
#include "core/local_pipeline.h"
#include "fuzz_target.h"
#include "json_inputs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const kelvora::Json out = kelvora::process_calc_line(kelvora::fuzz::bytes_of(data, size));
    if (!out.is_object()) kelvora::fuzz::fail();
    (void)out.dump(-1, ' ', false, kelvora::Json::error_handler_t::replace);
    return 0;
}

std::vector<std::string> kelvora_fuzz_generated_inputs() {
    using namespace kelvora::fuzz;
    return {
        R"({"record": {"wiek": 62, "plec": "M", "sbp": 140, "tc": 243, "hdl": 54, "palenie": true}, "flow": "report"})",
        R"({"record": {"wiek": 70, "plec": "K", "cukrzyca": true, "hba1c": 7.1, "egfr": 55, "rozpoznania_icd10": "E11, I10"}, "interview": "ZAWAŁ u ojca", "flow": "copy", "epicrisis": "START KOPIOWANIA EPIKRYZY x KONIEC KOPIOWANIA EPIKRYZY"})",
        R"({"record": {"wiek": "45", "sbp": "120", "tc": "x"}})",
        R"({"record": []})",
        "{\"record\": {\"wiek\": 50, \"x\": " + nested_arrays(100'000) + "}}",
        "{\"record\": " + many_keys(50'000) + "}",
        R"({"record": {"wiek": 50, "wiek": 61}, "flow": "copy", "flow": "report"})",
        // Interviews that walk the reader's sentence, clause and family-section paths.
        R"({"record": {"wiek": 58}, "interview": "Wywiad rodzinny:\nojciec – zawał w 55 r.ż.\n\nSt. po PCI 2019; neguje udar, TIA – nie. Matka: ca mammae? Pacjent, podobnie jak brat, s/p CABG."})",
        "{\"record\": {\"wiek\": 58}, \"interview\": \"" + std::string(20'000, '-') + "zawał, " +
            std::string(20'000, ',') + "\"}",
    };
}
