// Template filling: the IPZ form of a calculator line, text escaping and the code page.
#include "core/json_read.h"
#include "fuzz_target.h"
#include "templates/html_fill.h"
#include "templates/html_writer.h"
#include "templates/ipz_form_line.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kelvora;
    const std::string_view text = fuzz::bytes_of(data, size);
    const JsonRead read = read_json(text);
    if (read.value && read.value->is_object()) {
        // The calculator's result stays fixed, so what varies is the object read from the input.
        const Json result = {{"block_c", "Blok C: ryzyko umiarkowane"}};
        // A runtime_error counts as a proper refusal of a malformed object; an exception of
        // another type would leave the target and end the run.
        try {
            (void)templates::ipz_form_bytes_for_line(*read.value, result);
        } catch (const std::runtime_error&) {
        }
    }
    // The input as a page with its own placeholders filled by pieces of it.
    const std::size_t half = size / 2;
    // The values are cut from the page itself, so they can hold placeholders too. The last
    // generated input has 17 bytes: half is 8, {{A}} becomes "{{A}}{{A" and {{B}} gets the other 9
    // bytes.
    const std::vector<templates::Substitution> subs = {{"{{A}}", std::string(text.substr(0, half))},
                                                       {"{{B}}", std::string(text.substr(half))}};
    const std::string page = templates::fill_template(text, subs);
    (void)templates::encode_page(page, templates::PageEncoding::Windows1250);
    (void)templates::html_escape(text);
    return 0;
}

std::vector<std::string> kelvora_fuzz_generated_inputs() {
    // The second input is an object whose members have the wrong types, and the last one ends in
    // an opening "{{" that is never closed.
    return {
        R"({"record": {"wiek": 62}, "doctor": {"title": "lek.", "name": "Anna", "surname": "Nowak", "npwz": "1234567"}, "patient": {"name": "Jan", "surname": "Kowalski", "pesel": "44051401359"}})",
        R"({"doctor": "x", "patient": [1]})",
        "<html>{{A}} & {{B}} <b>Łódź</b> \xff</html>",
        "{{A}}{{A}}{{B}}{{",
    };
}
