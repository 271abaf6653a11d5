// The workspaces' model answers: the first byte picks the workspace, the rest is the answer.
#include <stdexcept>

#include "core/log.h"
#include "fuzz_target.h"
#include "json_inputs.h"
#include "workspaces/diagnoses/logika_diagnostyka.h"
#include "workspaces/education/logika_edukacja.h"
#include "workspaces/passport/logika_paszport.h"
#include "workspaces/physio/logika_fizjo.h"
#include "workspaces/visit/logika_ocr_wizyta.h"

namespace {

// Gives the same text to every prompt, so a workspace function that asks more than once gets the
// fuzzed answer each time.
class Answer : public kelvora::TextGenerator {
  public:
    explicit Answer(std::string text) : text_(std::move(text)) {}
    std::string generate_text(const kelvora::ai::Prompt&, double) override { return text_; }

  private:
    std::string text_;
};

// The source stays fixed, so apart from the selector byte only the model's answer varies between
// inputs.
const std::string SOURCE = "Pacjent lat 62, nadciśnienie tętnicze, metformina 500 mg 2x1.";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kelvora;
    // Swallows what the workspaces log about bad answers. Being static, it is set up once and
    // stays for the whole process, not for one input.
    static const log::ScopedSinks quiet(
        log::Sinks{[](const std::string&) {}, [](const std::string&, const std::string&) {}});
    // Must come before data[0] is read and before size - 1, which would wrap round to a huge
    // length for an empty input.
    if (size == 0) return 0;
    Answer agent(std::string(fuzz::bytes_of(data + 1, size - 1)));
    const Json record = {{"wiek", 62}, {"plec", "M"}, {"egfr", 55}};
    const Json package = {{"metryczka", record}, {"tematy", {"dieta"}}, {"zabiegi", {"TENS"}}};
    // The remainder lets any first byte pick a branch: 0x08 goes to case 0 like 0x00, and 0xFF
    // (255) goes to the default.
    switch (data[0] % 8) {
        case 0: {
            // The card is built from fuzzed text and may hold invalid UTF-8. With the replace
            // handler dump writes a substitute character instead of throwing, so an exception here
            // would be a real finding.
            const Json card = logika_paszport::generuj_analize_historii(agent, SOURCE);
            (void)card.dump(-1, ' ', false, Json::error_handler_t::replace);
            try {
                (void)logika_paszport::generuj_ciag_somed_paszport(card, card, card);
            } catch (const std::invalid_argument&) {
                // Its documented answer to a card whose lists are not lists.
            }
            break;
        }
        case 1:
            (void)logika_paszport::generuj_epikryze_zaswiadczenie(agent, SOURCE);
            break;
        case 2:
            (void)logika_diagnostyka::generuj_ekstrakcje_strukturalna(agent, SOURCE);
            break;
        case 3:
            (void)logika_diagnostyka::generuj_audyt_kliniczny(agent, SOURCE, record);
            break;
        case 4:
            (void)logika_ocr_wizyta::generuj_analize_dual(agent, SOURCE, "", "Wizyta");
            (void)logika_ocr_wizyta::generuj_korekte_ocr(agent, SOURCE);
            break;
        case 5:
            (void)logika_edukacja::generuj_edukacje(agent, package);
            (void)logika_edukacja::generuj_harmonogram_ipom(agent, {"dieta", "ruch"}, 4, "",
                                                            record);
            break;
        case 6:
            (void)logika_fizjo::generuj_plan_fizjo(agent, package);
            break;
        // Only the remainder 7 gets here. These helpers take the text directly, so the agent is
        // not used.
        default:
            (void)logika_edukacja::_clean_markdown(fuzz::bytes_of(data + 1, size - 1));
            (void)logika_edukacja::remove_line_labels(fuzz::bytes_of(data + 1, size - 1));
    }
    return 0;
}

// Each input starts with its selector byte. The zero has to be built as std::string(1, '\0'),
// since a literal beginning with a nul would convert to an empty string. The other selectors are
// literals of their own because a hex escape takes in all hex digits after it: "\x01Epikryza"
// would read the E as part of the number.
std::vector<std::string> kelvora_fuzz_generated_inputs() {
    using namespace kelvora::fuzz;
    // Height and weight are strings here, not numbers, and the remarks hold a two-item list inside
    // one string.
    const std::string card =
        R"({"rozpoznania": [{"kod": "I10", "nazwa": "Nadciśnienie"}], "leki": ["Metformina 500 mg"], "wzrost": "180", "waga": "90", "uwagi": "- a\n- b"})";
    return {
        std::string(1, '\0') + "```json\n" + card + "\n```",
        std::string(1, '\0') + "{\"x\": " + nested_arrays(100'000) + "}",
        std::string(1, '\0') + many_keys(40'000),
        "\x01"
        "Epikryza: pacjent w stanie ogólnym dobrym.",
        "\x02"
        "ROZPOZNANIA:\nI10\n###SEPARATOR###\nLEKI:\nMetformina",
        "\x03"
        "## Sekcja 1\n**Ryzyko**\n## Sekcja 2",
        "\x04"
        "FAKTY\n---\nSYNTEZA",
        "\x05"
        "**Dieta**\n* punkt\n[START]tekst[KONIEC]",
        "\x06"
        "Plan: 10 wizyt",
        "\x07"
        "Cel: poprawa\n\nZadanie: ruch",
    };
}
