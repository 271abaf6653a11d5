// The scrubber: text and records. Short texts are also compared with the slow reference.
#include <limits>

#include "core/json_read.h"
#include "fuzz_target.h"
#include "json_inputs.h"
#include "privacy/utils_rodo.h"
#include "reference_scrubber.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A view of the fuzzer's own bytes, valid only during this call; they need not be valid UTF-8.
    const std::string_view text = kelvora::fuzz::bytes_of(data, size);
    const std::string scrubbed = kelvora::clean_text(text);
    // Above 2048 bytes the reference is skipped and only the checks of the scrubber against itself
    // remain.
    if (size <= 2048 && scrubbed != kelvora::testing::reference_clean_text(text))
        kelvora::fuzz::fail();
    // Scrubbing a scrubbed text changes nothing, with or without a patient in the box.
    if (kelvora::clean_text(scrubbed) != scrubbed) kelvora::fuzz::fail();
    // Built on the first input and shared by the later ones, so a failure does not depend on which
    // patient was in use.
    static const kelvora::ScrubContext patient =
        kelvora::ScrubContext::for_patient("Bożena", "Wiśniewska", "57031512345");
    // Starts again from the raw text, not from scrubbed, so the patient's own data is still there
    // to be found.
    const std::string for_patient = kelvora::clean_text(text, patient);
    if (kelvora::clean_text(for_patient, patient) != for_patient) kelvora::fuzz::fail();
    if (size <= 2048 && for_patient != kelvora::testing::reference_clean_text(text, patient))
        kelvora::fuzz::fail();
    // Records of any depth: scrubbing them does not recurse.
    kelvora::JsonRead read = kelvora::read_json(text, std::numeric_limits<int>::max());
    // The result is dropped: this step only looks for crashes, hangs and leaks. Text that is not
    // JSON leaves no value and skips it.
    if (read.value) (void)kelvora::anonymize_structure(*read.value);
    return 0;
}

// Most entries are plain text and stop at the text checks; the two JSON ones also reach the record
// scrubbing. One entry holds stray bytes and ends in \xc5, a UTF-8 lead byte with nothing after
// it.
std::vector<std::string> kelvora_fuzz_generated_inputs() {
    return {
        "Pacjentka Anna Nowak, PESEL 85010112345, tel. 600 100 200.\nSkierowanie: dr Piotr "
        "Zieliński. RR 130/85, glukoza 98.",
        "pacjenta Jan Kowalski, z córką Anną Kowalską, Kowalski, Jan; nowa marka leku",
        "nr 820723 87959, 690102-19462, (820 723 879 59), 82 07 23 87959",
        "PESEL: 4 4 0 9 0 3 3 2 3 0 2; pesel 123456 789 01; +48 123 456 789; 123-456-789",
        "ŁUKASZ NOWAK łukasz żak Ęjan Nowak Nowak Jané \xff\xfeJan Kowalski \xc5",
        R"({"imie": "Jan", "uwagi": ["Jan Kowalski", {"tel": 600100200}], "wiek": 54})",
        "[[[[[[[[[[\"Jan Kowalski\"]]]]]]]]]]",
        "tel. (22) 123 45 67, +48 81 537 44 00; jan.kowalski@wp.pl; ul. Lipowa 12/4, 00-950 "
        "Warszawa; J. Kowalski; córka Bogumiła Kamińska; pani Bożeny Wiśniewskiej",
        "od maja, REGON: 600100200, RR 135 142 128 mmHg, Szpital im. św. Łukasza w Tarnowie",
        "a@b.pl58897098362 600 100 200Wiśniewska 144598-28616 54 86 72 57392-123-456-789",
    };
}
