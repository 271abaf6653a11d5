/*
 * Checks the diagnosis extraction, the clinical audit and the plain model call against a fake
 * generator, which records each prompt and temperature and plays back a set answer or failure.
 * Expected prompts are built by filling the placeholders of the same template constants the code
 * uses, so whole prompts are compared without copying their wording. The source text carries a
 * planted name and number that must be gone from what is sent. Model failures are expected back as
 * ordinary text, not as exceptions.
 */
#include <gtest/gtest.h>

#include <string>

#include "fake_text_generator.h"
#include "privacy/utils_rodo.h"
#include "workspaces/diagnoses/logika_diagnostyka.h"

namespace kelvora::logika_diagnostyka {
namespace {

using kelvora::testing::FakeTextGenerator;

// The name and the 11-digit number are there to be scrubbed; tests search the recorded prompts for
// both.
const std::string SOURCE =
    "Wypis. Pacjent Jan Kowalski (PESEL 12345678901). Rozpoznanie: I10. Bisoprolol 5 mg 1x1.";

// Works from left to right and resumes after the inserted text, so a replacement that contains the
// pattern is not expanded again: "a" to "aa" in "aba" gives "aabaa". The pattern must not be
// empty, since an empty one is found at every position and the loop would not end.
[[nodiscard]] std::string replaced(std::string_view text, std::string_view from,
                                   std::string_view to) {
    std::string out(text);
    for (std::size_t at = out.find(from); at != std::string::npos;
         at = out.find(from, at + to.size())) {
        out.replace(at, from.size(), to);
    }
    return out;
}

TEST(DiagnosesExtraction, PromptCarriesTheScrubbedText) {
    FakeTextGenerator agent("x");
    (void)generuj_ekstrakcje_strukturalna(agent, SOURCE);
    // An ASSERT, because the next lines index the first call.
    ASSERT_EQ(agent.calls.size(), 1u);
    EXPECT_DOUBLE_EQ(agent.calls[0].temperature, 0.1);
    const std::string scrubbed = clean_text(SOURCE);
    EXPECT_EQ(agent.last_prompt(), replaced(PROMPT_EXTRACTION, "[TEKST]", scrubbed));
    // The comparison above follows the template whatever it says; this one pins the place of the
    // text in it.
    EXPECT_NE(agent.last_prompt().find("\n" + scrubbed + ": Treść z OCR.\n"), std::string::npos);
    // Checked apart from clean_text, because the equality above would also hold if that function
    // let the name through.
    EXPECT_EQ(agent.last_prompt().find("Kowalski"), std::string::npos);
    EXPECT_EQ(agent.last_prompt().find("12345678901"), std::string::npos);
}

struct SplitCase {
    const char* name;
    std::string answer;
    std::string diagnoses;
    std::string medicines;
};

TEST(DiagnosesExtraction, SplitsAtTheSeparator) {
    // Marks are cut without closing the gap, so "**I10** ## N" keeps two spaces. Pieces after the
    // second are dropped. A separator with nothing behind it gives empty medicines, while a
    // missing separator puts the whole trimmed answer into the diagnoses and the filler text into
    // the medicines.
    const SplitCase cases[] = {
        {"example", "I10 Nadciśnienie\n--- SEPARATOR ---\nBisoprolol 5 mg - 1x1",
         "I10 Nadciśnienie", "Bisoprolol 5 mg - 1x1"},
        {"marks", "**I10** ## Nadciśnienie\n--- SEPARATOR ---\n## **Leki**: brak",
         "I10  Nadciśnienie", "Leki: brak"},
        {"extra pieces", "A\n--- SEPARATOR ---\nB\n--- SEPARATOR ---\nC", "A", "B"},
        {"empty medicines", "A\n--- SEPARATOR ---", "A", ""},
        {"no separator", "  I10 Nadciśnienie\nBisoprolol  ", "I10 Nadciśnienie\nBisoprolol",
         std::string(NO_SEPARATOR_TEXT)},
        {"empty answer", "", "", std::string(NO_SEPARATOR_TEXT)},
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.name);
        FakeTextGenerator agent(c.answer);
        const auto [diagnoses, medicines] = generuj_ekstrakcje_strukturalna(agent, SOURCE);
        EXPECT_EQ(diagnoses, c.diagnoses);
        EXPECT_EQ(medicines, c.medicines);
    }
}

TEST(DiagnosesExtraction, ModelFailureIsText) {
    FakeTextGenerator agent;
    agent.fail("HTTP 503: Service Unavailable");
    const auto [diagnoses, medicines] = generuj_ekstrakcje_strukturalna(agent, SOURCE);
    EXPECT_EQ(diagnoses, "Błąd AI: HTTP 503: Service Unavailable");
    // Same filler as for an answer without a separator.
    EXPECT_EQ(medicines, NO_SEPARATOR_TEXT);
}

struct AuditCase {
    const char* name;
    Record record;
    std::string age;
    std::string sex;
    std::string egfr;
    std::string risks;
};

TEST(DiagnosesAudit, PatientValuesFromTheRecord) {
    // Zero, as a number or as the text "0", counts as no data; empty or unreadable text, a flag or
    // an array is a data error. A missing sex gives "Nieznana", but one present as empty or null
    // gives empty text. Accepted text is shown nearly as typed: " 90 " loses its leading blank and
    // keeps the trailing one, hence two spaces before the unit.
    const AuditCase cases[] = {
        {"zeros",
         {{"wiek", 0.0}, {"egfr", 0.0}, {"plec", ""}, {"cukrzyca", false}},
         "Nieznany (Brak danych)",
         "",
         "Nieznany (Brak danych)",
         "Brak istotnych w wywiadzie"},
        {"numbers",
         {{"wiek", 54}, {"egfr", 45.5}, {"plec", "M"}, {"cukrzyca", true}},
         "54 lat",
         "M",
         "45.5 ml/min",
         "Cukrzyca"},
        {"age as typed text",
         {{"wiek", "67"}, {"plec", "K"}},
         "67 lat",
         "K",
         "Nieznany (Brak danych)",
         "Brak istotnych w wywiadzie"},
        {"whole float",
         {{"wiek", 54.0}, {"egfr", " 90 "}},
         "54.0 lat",
         "Nieznana",
         "90  ml/min",
         "Brak istotnych w wywiadzie"},
        {"unreadable",
         {{"wiek", ""}, {"egfr", "abc"}, {"plec", nullptr}},
         "Nieznany (Błąd danych)",
         "",
         "Nieznany (Błąd danych)",
         "Brak istotnych w wywiadzie"},
        {"null and zero text",
         {{"wiek", nullptr}, {"egfr", "0"}},
         "Nieznany (Brak danych)",
         "Nieznana",
         "Nieznany (Brak danych)",
         "Brak istotnych w wywiadzie"},
        {"decimal comma",
         {{"egfr", "45,5"}},
         "Nieznany (Brak danych)",
         "Nieznana",
         "45,5 ml/min",
         "Brak istotnych w wywiadzie"},
        {"flag is not a number",
         {{"wiek", true}, {"egfr", Json::array()}},
         "Nieznany (Błąd danych)",
         "Nieznana",
         "Nieznany (Błąd danych)",
         "Brak istotnych w wywiadzie"},
        {"both risks",
         {{"cukrzyca", 1}, {"is_ckd_any", "tak"}},
         "Nieznany (Brak danych)",
         "Nieznana",
         "Nieznany (Brak danych)",
         "Cukrzyca, PChN (z wywiadu)"},
        {"kidney only",
         {{"cukrzyca", 0}, {"is_ckd_any", true}},
         "Nieznany (Brak danych)",
         "Nieznana",
         "Nieznany (Brak danych)",
         "PChN (z wywiadu)"},
        {"not a record", nullptr, "Nieznany (Brak danych)", "Nieznana", "Nieznany (Brak danych)",
         "Brak istotnych w wywiadzie"},
    };
    for (const AuditCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string prompt = build_audit_prompt(c.record, scrub("TREŚĆ")).text();
        std::string expected(PROMPT_UNIVERSAL_AUDIT);
        // The order of these fills does not matter, as no filled value contains another
        // placeholder.
        expected = replaced(expected, "[WIEK]", c.age);
        expected = replaced(expected, "[PLEC]", c.sex);
        expected = replaced(expected, "[EGFR]", c.egfr);
        expected = replaced(expected, "[INNE_RYZYKA]", c.risks);
        expected = replaced(expected, "[TRESC_OCR]", "TREŚĆ");
        EXPECT_EQ(prompt, expected);
        // Pins the labels and their line order, which the comparison with the template alone would
        // not.
        EXPECT_NE(prompt.find("- Wiek: " + c.age + "\n- Płeć: " + c.sex + "\n- eGFR: " + c.egfr +
                              "\n- Inne ryzyka: " + c.risks + "\n"),
                  std::string::npos);
    }
}

TEST(DiagnosesAudit, CallScrubsTheTextAndCleansTheAnswer) {
    FakeTextGenerator agent("## 🛑 ALERTY\n- **brak**\n");
    const Record record = {{"wiek", 70}, {"plec", "K"}, {"egfr", 28}};
    EXPECT_EQ(generuj_audyt_kliniczny(agent, SOURCE, record), "🛑 ALERTY\n- brak");
    ASSERT_EQ(agent.calls.size(), 1u);
    EXPECT_DOUBLE_EQ(agent.calls[0].temperature, 0.3);
    EXPECT_EQ(agent.last_prompt(), build_audit_prompt(record, scrub(SOURCE)).text());
    // The names in brackets are placeholders: one left in the prompt would mean a value was not
    // filled in.
    for (const char* left : {"Kowalski", "12345678901", "[WIEK]", "[PLEC]", "[EGFR]",
                             "[INNE_RYZYKA]", "[TRESC_OCR]"}) {
        EXPECT_EQ(agent.last_prompt().find(left), std::string::npos) << left;
    }
}

TEST(DiagnosesAudit, ModelFailureIsText) {
    FakeTextGenerator agent;
    agent.fail("HTTP 429: rate limit");
    EXPECT_EQ(generuj_audyt_kliniczny(agent, SOURCE, Record::object()),
              "Błąd AI: HTTP 429: rate limit");
    FakeTextGenerator odd;
    odd.throw_odd();
    // The wording after the prefix is left open; rfind with position 0 matches at the start of the
    // text alone.
    EXPECT_EQ(generuj_audyt_kliniczny(odd, SOURCE, Record::object()).rfind("Błąd AI: ", 0), 0u);
}

TEST(DiagnosesCallAi, DefaultTemperatureAndCleaning) {
    FakeTextGenerator agent("  **a** ## b # c * d  ");
    // Double marks go and the ends are trimmed, while a single # or * stays, since it may be part
    // of the text.
    EXPECT_EQ(_call_ai(agent, ai::Prompt("P")), "a  b # c * d");
    EXPECT_DOUBLE_EQ(agent.calls[0].temperature, 0.2);
    EXPECT_EQ(agent.last_prompt(), "P");
    EXPECT_EQ(clean_ai_output(""), "");
}

}  // namespace
}  // namespace kelvora::logika_diagnostyka
