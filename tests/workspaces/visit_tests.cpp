/*
 * Exercises the two-part visit analysis, the OCR correction and the text cleaners behind them,
 * with a fake generator in place of the model. The fake returns a preset answer or a failure and
 * records the prompt and temperature of a call, so a test can check both what was sent and what
 * came back. Prompts are compared whole, which ties the tests to the exact headings and blank
 * lines. The cleaners are also called directly, where their edge cases are easier to pin than
 * through a full analysis.
 */
#include <gtest/gtest.h>

#include <string>

#include "fake_text_generator.h"
#include "privacy/utils_rodo.h"
#include "workspaces/visit/logika_ocr_wizyta.h"

namespace kelvora::logika_ocr_wizyta {
namespace {

using kelvora::testing::FakeTextGenerator;

// The surnames, the number and the phone in these two texts are what the leak test searches for in
// the prompts; change them together with its list.
const std::string OCR_TEXT = "Wypis: Jan Kowalski, PESEL 12345678901. Rozpoznanie I10.";
const std::string CONTEXT_TEXT = "Kontrola, tel. 123-456-789, Anna Nowak.";

// Masks both texts with clean_text itself, so the tests fix where the masked text stands in the
// prompt, not what the masking looks like.
[[nodiscard]] std::string dual_message(std::string_view prompt) {
    return std::string(prompt) + "\n\nDANE WEJŚCIOWE:\nOCR:\n" + clean_text(OCR_TEXT) +
           "\n\nKONTEKST:\n" + clean_text(CONTEXT_TEXT);
}

struct TypeCase {
    const char* visit_type;
    std::string_view prompt;
    std::string_view fallback_synthesis;
};

TEST(VisitDual, VisitTypeSelectsPromptAndFallback) {
    // Prompt and fallback are chosen separately: the bare "SKLEJ" gets the AUTO prompt but the
    // glued fallback. When a type names both deviations and many documents, the multi-document
    // prompt wins. Matching is case-sensitive, so "wiele dokumentów" falls back to AUTO.
    const TypeCase cases[] = {
        {"AUTO: Analiza Kliniczna", AUTO_PROMPT, NO_SYNTHESIS_TEXT},
        {"WIELE DOKUMENTÓW: Synteza Zbiorcza", MULTI_DOCUMENT_PROMPT, NO_SYNTHESIS_TEXT},
        {"SKLEJ FRAGMENTY (Jeden Dokument)", GLUE_PROMPT, GLUED_NO_SUMMARY_TEXT},
        {"TYLKO ODCHYLENIA (Filtr Patologii)", PATHOLOGY_PROMPT, NO_SYNTHESIS_TEXT},
        {"TYLKO ODCHYLENIA i WIELE DOKUMENTÓW", MULTI_DOCUMENT_PROMPT, NO_SYNTHESIS_TEXT},
        {"SKLEJ", AUTO_PROMPT, GLUED_NO_SUMMARY_TEXT},
        {"wiele dokumentów", AUTO_PROMPT, NO_SYNTHESIS_TEXT},
        {"Moja wizyta", AUTO_PROMPT, NO_SYNTHESIS_TEXT},
        {"", AUTO_PROMPT, NO_SYNTHESIS_TEXT},
    };
    for (const TypeCase& c : cases) {
        SCOPED_TRACE(c.visit_type);
        // With no marker in the answer, the whole text becomes the facts and the synthesis is the
        // fallback.
        FakeTextGenerator agent("  **Fakty** bez znacznika  ");
        const auto [facts, synthesis] =
            generuj_analize_dual(agent, OCR_TEXT, CONTEXT_TEXT, c.visit_type);
        EXPECT_EQ(facts, "Fakty bez znacznika");
        EXPECT_EQ(synthesis, c.fallback_synthesis);
        // Must be an ASSERT: the next line indexes calls[0].
        ASSERT_EQ(agent.calls.size(), 1u);
        EXPECT_DOUBLE_EQ(agent.calls[0].temperature, 0.3);
        EXPECT_EQ(agent.last_prompt(), dual_message(c.prompt));
    }
}

TEST(VisitDual, PersonalDataNeverReachTheModel) {
    FakeTextGenerator agent("x");
    (void)generuj_analize_dual(agent, OCR_TEXT, CONTEXT_TEXT, "AUTO");
    (void)generuj_korekte_ocr(agent, OCR_TEXT + CONTEXT_TEXT);
    // Covers the prompts of both entry points. The correction received the two texts joined
    // without a separator.
    for (const auto& call : agent.calls) {
        for (const char* leak : {"Kowalski", "Nowak", "12345678901", "123-456-789"}) {
            EXPECT_EQ(call.prompt.find(leak), std::string::npos) << leak;
        }
    }
}

TEST(VisitDual, EmptyInputsKeepTheHeadings) {
    FakeTextGenerator agent("x");
    (void)generuj_analize_dual(agent, "", "", "AUTO");
    EXPECT_EQ(agent.last_prompt(),
              std::string(AUTO_PROMPT) + "\n\nDANE WEJŚCIOWE:\nOCR:\n\n\nKONTEKST:\n");
}

struct SplitCase {
    const char* name;
    std::string answer;
    std::string facts;
    std::string synthesis;
};

TEST(VisitDual, SplitsAndCleansTheAnswer) {
    // Only the text between the first and second marker is the synthesis; "C" is dropped. A marker
    // with nothing after it gives an empty synthesis, not the fallback. "**" and "##" are removed
    // but a single "#" stays, so "**Notatka** ## #x" keeps two spaces.
    const SplitCase cases[] = {
        {"example",
         "CZĘŚĆ 1 (GÓRA): STRESZCZENIE FAKTÓW\n- A\n--- PODZIAŁ ANALIZY ---\n"
         "CZĘŚĆ 2 (DÓŁ): NOTATKA\nWnioski: pacjent stabilny",
         "- A", "Pacjent stabilny"},
        {"two markers", "A\n--- PODZIAŁ ANALIZY ---\nB\n--- PODZIAŁ ANALIZY ---\nC", "A", "B"},
        {"nothing after the marker", "Fakty\n--- PODZIAŁ ANALIZY ---", "Fakty", ""},
        {"marks", "## Fakty **ważne** # jeden\n--- PODZIAŁ ANALIZY ---\n**Notatka** ## #x",
         "Fakty ważne # jeden", "Notatka  #x"},
        {"marker inside a line", "fakty --- PODZIAŁ ANALIZY --- synteza.", "fakty", "Synteza."},
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.name);
        FakeTextGenerator agent(c.answer);
        const auto [facts, synthesis] = generuj_analize_dual(agent, OCR_TEXT, "", "AUTO");
        EXPECT_EQ(facts, c.facts);
        EXPECT_EQ(synthesis, c.synthesis);
    }
}

TEST(VisitDual, ModelFailureLandsInTheFacts) {
    for (const char* type : {"AUTO", "SKLEJ FRAGMENTY (Jeden Dokument)"}) {
        FakeTextGenerator agent;
        // The error text contains a word of the marker, and must still arrive unsplit.
        agent.fail("HTTP 500: {\"error\": \"PODZIAŁ\"}");
        const auto [facts, synthesis] = generuj_analize_dual(agent, OCR_TEXT, "", type);
        EXPECT_EQ(facts, "Błąd AI: HTTP 500: {\"error\": \"PODZIAŁ\"}");
        EXPECT_EQ(synthesis,
                  std::string(type) == "AUTO" ? NO_SYNTHESIS_TEXT : GLUED_NO_SUMMARY_TEXT);
    }
    FakeTextGenerator odd;
    odd.throw_odd();
    // rfind with position 0 tests only the prefix; the rest of the message is left open.
    EXPECT_EQ(generuj_analize_dual(odd, OCR_TEXT, "", "AUTO").first.rfind("Błąd AI: ", 0), 0u);
}

TEST(VisitCorrection, PromptTemperatureAndNoSplitting) {
    // The correction shares the trimming and "**" removal, but a marker in its answer is ordinary
    // text and stays.
    FakeTextGenerator agent("  **Tekst** 1 mg/dl\n--- PODZIAŁ ANALIZY ---\nreszta  ");
    EXPECT_EQ(generuj_korekte_ocr(agent, OCR_TEXT),
              "Tekst 1 mg/dl\n--- PODZIAŁ ANALIZY ---\nreszta");
    ASSERT_EQ(agent.calls.size(), 1u);
    EXPECT_DOUBLE_EQ(agent.calls[0].temperature, 0.1);
    EXPECT_EQ(agent.last_prompt(),
              std::string(CORRECTION_PROMPT) + "\n\nDANE WEJŚCIOWE:\n" + clean_text(OCR_TEXT));

    FakeTextGenerator failing;
    failing.fail("timeout");
    EXPECT_EQ(generuj_korekte_ocr(failing, OCR_TEXT), "Błąd AI: timeout");
}

TEST(VisitCallAi, DefaultTemperatureAndEmptyAnswer) {
    FakeTextGenerator agent("");
    EXPECT_EQ(_call_ai(agent, "P", scrub("C")), "");
    EXPECT_DOUBLE_EQ(agent.calls[0].temperature, 0.2);
    EXPECT_EQ(agent.last_prompt(), "P\n\nDANE WEJŚCIOWE:\nC");
}

TEST(VisitCleaners, HeaderCleaner) {
    const std::string long_header =
        "CZĘŚĆ 1 " + std::string(60, 'x');  // 68 characters: a sentence, not a title
    // 8 + 44 + 7 = 59 characters, yet more bytes than long_header, which is kept. The title limit
    // therefore has to count characters; a byte limit could not satisfy both cases.
    std::string fifty_nine = "Część 2 ";    // 59 characters, 103 bytes
    for (int i = 0; i < 44; ++i) fifty_nine += "ż";
    fifty_nine += "abcdefg";
    // Header lines go wherever they stand, together with their line ending, while inner blank
    // lines and indentation survive. The colon matters: "ANALIZA: wyniki" is a header, "Analiza
    // wyników" is content.
    const std::pair<std::string, std::string> cases[] = {
        {"CZĘŚĆ 2 (DÓŁ): SYNTETYCZNA NOTATKA KLINICZNA\nTreść", "Treść"},
        {long_header + "\nTreść", long_header + "\nTreść"},
        {fifty_nine + "\nTreść", "Treść"},
        {"\n\n  \nCZĘŚĆ DRUGA\n\nA\n\n  B  \n", "A\n\n  B"},
        {"  Część Pierwsza:\n  - punkt", "- punkt"},
        {"ANALIZA: wyniki\nStreszczenie dokumentacji\nWNIOSKI I SYNTEZA\nEkstrakcja faktów\n"
         "Oto podsumowanie:\nx",
         "x"},
        {"Analiza wyników\nx", "Analiza wyników\nx"},
        {"a\r\nCZĘŚĆ 1\r\nb", "a\r\nb"},
        {"", ""},
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(clean_fragment_headers(input), expected) << input;
    }
}

TEST(VisitCleaners, SynthesisCleaner) {
    // Stock phrases are removed in any position and letter case, then leading dots, dashes, stars
    // and spaces, and the first letter is capitalised, "ł" included. A leading colon is not
    // stripped, so it stops the trimming and the text after it stays as it was.
    const std::pair<std::string, std::string> cases[] = {
        {"Wnioski: - stan stabilny.", "Stan stabilny."},
        {"W OPARCIU O DOSTARCZONE DANE pacjent stabilny", "Pacjent stabilny"},
        {"WNIOSKI KLINICZNE: poprawa", "Poprawa"},
        {"BRAK NOTATEK LEKARZA UNIEMOŻLIWIA pełną ocenę", "Pełną ocenę"},
        {"W nawiązaniu do powyższego: ., -* świeży zawał", ": ., -* świeży zawał"},
        {"Interpretacja: ok, interpretacja: dwa", "Ok,  dwa"},
        {"Syntetyczna notatka: łagodny przebieg", "Łagodny przebieg"},
        {"... * - ", ""},
        {"", ""},
        {"Stan ogólny dobry", "Stan ogólny dobry"},
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(clean_synthesis_logic(input), expected) << input;
    }
}

TEST(VisitCleaners, LargeAndBrokenAnswers) {
    std::string big;
    // The lone \xC3 starts a two-byte UTF-8 character that never ends, so the cleaners must cope
    // with invalid text. At 25 bytes a round, each half of the answer is about 2.5 MB.
    for (int i = 0; i < 100000; ++i) big += "część 1\n wnioski: x \xC3\n";
    FakeTextGenerator agent(big + "--- PODZIAŁ ANALIZY ---\n" + big);
    const auto [facts, synthesis] = generuj_analize_dual(agent, big, big, "AUTO");
    EXPECT_EQ(facts.find("część 1"), std::string::npos);
    EXPECT_EQ(synthesis.find("wnioski:"), std::string::npos);
    EXPECT_FALSE(synthesis.empty());
}

}  // namespace
}  // namespace kelvora::logika_ocr_wizyta
