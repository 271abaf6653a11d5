/*
 * Checks how patient education texts are requested from a language model and how its answers are
 * tidied. A scripted generator stands in for the model: a test queues an answer or a failure,
 * calls one of the generators, then compares both the returned text and the recorded prompt.
 * Expected prompts are rebuilt from the same templates, with placeholders filled by a local helper
 * and patient data in its scrubbed form. Other tests call the style lookup, the label remover and
 * the markdown cleaner directly with tables of input and expected output.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "fake_text_generator.h"
#include "privacy/utils_rodo.h"
#include "workspaces/education/logika_edukacja.h"

namespace kelvora::logika_edukacja {
namespace {

using kelvora::testing::FakeTextGenerator;

// Replaces each occurrence from left to right and resumes after the inserted text, so a
// replacement that itself contains the search text is not expanded again. The search text must not
// be empty: it would match at every position and the loop would never end.
[[nodiscard]] std::string replaced(std::string_view text, std::string_view from,
                                   std::string_view to) {
    std::string out(text);
    for (std::size_t at = out.find(from); at != std::string::npos;
         at = out.find(from, at + to.size())) {
        out.replace(at, from.size(), to);
    }
    return out;
}

// Holds identifying data in two places, a structured first name and free text with a full name and
// PESEL, so both scrubbing paths are exercised. Age, sex and weight have to survive.
[[nodiscard]] Json package(const char* style) {
    Json p = {{"metryczka", {{"wiek", 54}, {"plec", "K"}, {"imie", "Anna"}, {"waga", 72.0}}},
              {"kontekst_dodatkowy", "--- NOTATKI ---\nJan Kowalski, PESEL 12345678901, ból"},
              {"styl_edukacji", style},
              {"tematy", {"Żywienie", "Ruch"}}};
    return p;
}

// The scrubbed package as the indented layout writes it; the context is checked by the scrubber
// itself, so it is spliced in.
[[nodiscard]] std::string package_json(const char* style) {
    // Holding the scrubbed string as Json lets dump() add the quotes and escape the line break, as
    // the real package output does.
    const Json context = clean_text("--- NOTATKI ---\nJan Kowalski, PESEL 12345678901, ból");
    return "{\n"
           "  \"metryczka\": {\n"
           "    \"wiek\": 54,\n"
           "    \"plec\": \"K\",\n"
           "    \"imie\": \"[DANE_OSOBOWE]\",\n"
           "    \"waga\": 72.0\n"
           "  },\n"
           "  \"kontekst_dodatkowy\": " +
           context.dump() +
           ",\n"
           "  \"styl_edukacji\": \"" +
           style +
           "\",\n"
           "  \"tematy\": [\n"
           "    \"Żywienie\",\n"
           "    \"Ruch\"\n"
           "  ]\n"
           "}";
}

TEST(EducationStyle, InstructionByStyleName) {
    // "Senior, Ekspercki" shows that the senior wording wins when both match. Lowercase "senior"
    // falls back to the standard text, so matching is case-sensitive, and so does an empty name.
    const std::pair<const char*, std::string_view> cases[] = {
        {"Uproszczony (Senior)", STYLE_SENIOR},
        {"Senior", STYLE_SENIOR},
        {"Uproszczony", STYLE_SENIOR},
        {"Senior, Ekspercki", STYLE_SENIOR},
        {"Ekspercki (Medyczny)", STYLE_EXPERT},
        {"Szczegółowy", STYLE_EXPERT},
        {"Standardowy (Domyślny)", STYLE_STANDARD},
        {"", STYLE_STANDARD},
        {"senior", STYLE_STANDARD},
    };
    for (const auto& [style, expected] : cases) {
        EXPECT_EQ(_get_style_instruction(style), expected) << style;
    }
}

TEST(EducationMaterials, MessageCarriesStyleAndScrubbedPackage) {
    FakeTextGenerator agent("TYTUŁ\n- zalecenie");
    EXPECT_EQ(generuj_edukacje(agent, package("Uproszczony (Senior)")), "TYTUŁ\n- zalecenie");
    ASSERT_EQ(agent.calls.size(), 1u);
    EXPECT_DOUBLE_EQ(agent.calls[0].temperature, 0.4);
    EXPECT_EQ(agent.last_prompt(), replaced(EDUCATION_PROMPT, "[STYLE_INSTRUCTION]", STYLE_SENIOR) +
                                       "\n--- DANE PACJENTA ---\n" +
                                       package_json("Uproszczony (Senior)"));
    for (const char* leak : {"Kowalski", "12345678901", "Anna", "\\u"}) {
        EXPECT_EQ(agent.last_prompt().find(leak), std::string::npos) << leak;
    }
}

TEST(EducationMaterials, PackageWithoutStyleGetsTheStandardInstruction) {
    FakeTextGenerator agent("x");
    Json p = package("x");
    // Removes the key altogether, which is a different case from the empty style name in the table
    // above.
    p.erase("styl_edukacji");
    (void)generuj_edukacje(agent, p);
    EXPECT_NE(agent.last_prompt().find(STYLE_STANDARD), std::string::npos);
    EXPECT_EQ(agent.last_prompt().find("[STYLE_INSTRUCTION]"), std::string::npos);
}

TEST(EducationQuickAction, MessageAndLabelRemoval) {
    // "Odpowiedz:" is dropped as a label, while "Odpowiedź:" stays because of its non-ASCII letter
    // and "WIZYTA 1:" because of its digit. The stars still stand around "Cel" when labels are
    // removed, so it survives and only then loses its bold marks. The space left before the first
    // "tak" is trimmed.
    FakeTextGenerator agent("Odpowiedz: tak\nOdpowiedź: tak\nWIZYTA 1: Dieta\n**Cel**: ruch");
    const std::string instruction = "ulotka o inhalatorze dla seniora";
    EXPECT_EQ(generuj_akcje_dynamiczna(agent, instruction, package("Ekspercki (Medyczny)")),
              "tak\nOdpowiedź: tak\nWIZYTA 1: Dieta\nCel: ruch");  // labels go before bold
    ASSERT_EQ(agent.calls.size(), 1u);
    EXPECT_DOUBLE_EQ(agent.calls[0].temperature, 0.5);
    const std::string prompt =
        replaced(replaced(QUICK_ACTION_PROMPT, "[STYLE_INSTRUCTION]", STYLE_EXPERT),
                 "[USER_PROMPT]", instruction);
    EXPECT_EQ(agent.last_prompt(),
              prompt + "\n--- KARTA PACJENTA ---\n" + package_json("Ekspercki (Medyczny)"));
}

// The topic box, the plan's topics and the patient of the "Pacjent" box: what a user types
// there went to the model verbatim after INSTRUKCJA: and in "Tematy edukacji:".
TEST(EducationScrubbing, TypedTopicsAndTheBoxPatientLeaveScrubbed) {
    const ScrubContext who = ScrubContext::for_patient("Bożena", "Wiśniewska", "");
    // The name is inflected here ("Bożeny") and in the contexts ("Wiśniewskiej"), so matching only
    // the base forms given to the scrub context would not be enough.
    const std::string typed =
        "Ulotka o diecie dla Jan Kowalski, PESEL 57031512345, tel. 601 234 567, pani Bożeny";
    Json with_patient = package("Standardowy (Domyślny)");
    with_patient["kontekst_dodatkowy"] = "Stan Wiśniewskiej stabilny";
    struct Case {
        const char* name;
        std::function<std::string(FakeTextGenerator&)> run;
    };
    const Case cases[] = {
        {"quick action",
         [&](FakeTextGenerator& a) {
             return generuj_akcje_dynamiczna(a, typed, with_patient, who);
         }},
        {"schedule",
         [&](FakeTextGenerator& a) {
             return generuj_harmonogram_ipom(a, {"Dieta", typed}, 2, "Stan Wiśniewskiej",
                                             Record::object(), who);
         }},
        {"materials",
         [&](FakeTextGenerator& a) {
             Json p = with_patient;
             p["tematy"] = {typed};
             return generuj_edukacje(a, p, who);
         }},
    };
    for (const Case& c : cases) {
        FakeTextGenerator agent("ok");
        EXPECT_EQ(c.run(agent), "ok") << c.name;
        ASSERT_EQ(agent.calls.size(), 1u) << c.name;
        const std::string& sent = agent.last_prompt();
        // Proves that the typed text did reach the prompt; without it, a generator that dropped
        // the text entirely would pass the checks below.
        EXPECT_NE(sent.find("Ulotka o diecie"), std::string::npos) << c.name;
        // The last two entries are stems, so any case ending of the patient's names is caught.
        for (const char* left : {"Kowalski", "57031512345", "601 234 567", "Bożen", "Wiśniewsk"})
            EXPECT_EQ(sent.find(left), std::string::npos) << c.name << ": " << left;
    }
}

TEST(EducationQuickAction, LabelRule) {
    // A label is a run of plain ASCII letters and spaces from the start of a line up to its first
    // colon. A digit, hyphen or Polish letter before the colon keeps the line, and so does a colon
    // with nothing before it. Indentation goes with the label but the space after the colon stays:
    // "  Zakres: b" becomes " b". Only the first label of a line goes, so "a: b: c" gives " b: c".
    const std::pair<std::string, std::string> cases[] = {
        {"Cel: poprawa diety", " poprawa diety"},
        {"WIZYTA 1: Dieta", "WIZYTA 1: Dieta"},
        {"Ważne: pić wodę", "Ważne: pić wodę"},
        {"- Cel: ruch", "- Cel: ruch"},
        {"Tekst\nUwaga Dodatkowa: x\n", "Tekst\n x\n"},
        // A heading line without a colon keeps its place; the label of the next line goes.
        {"DIETA DASH\nCel: obniżenie ciśnienia", "DIETA DASH\n obniżenie ciśnienia"},
        {"DIETA DASH\r\nCel: ruch", "DIETA DASH\r\n ruch"},
        {"Plan\n\nZalecenia: mniej soli", "Plan\n\n mniej soli"},
        {"1. a\n  Zakres: b", "1. a\n b"},
        {"a: b: c", " b: c"},
        {":x", ":x"},
        {"abc", "abc"},
        {"\n\nKoniec:", "\n\n"},
        {"", ""},
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(remove_line_labels(input), expected) << input;
    }
}

TEST(EducationSchedule, PromptPlaceholdersAndCompactRecord) {
    FakeTextGenerator agent("WIZYTA 1: A\n- Cel: x");
    // The surname must be masked by its field, as nothing in the value marks it as a name. The
    // expected output keeps the field order and stays on one line, unlike the indented package of
    // the other two generators.
    const Record record = {
        {"plec", "K"}, {"wiek", 54}, {"nazwisko", "Nowak"}, {"uwagi", "Ćwiczenia"}};
    EXPECT_EQ(generuj_harmonogram_ipom(agent, {"Dieta", "Ruch"}, 3,
                                       "Notatka: Jan Kowalski tel. 600 123 456", record),
              "WIZYTA 1: A\n- Cel: x");
    ASSERT_EQ(agent.calls.size(), 1u);
    EXPECT_DOUBLE_EQ(agent.calls[0].temperature, 0.4);
    std::string prompt = replaced(SCHEDULE_PROMPT, "[TEMATY]", "Dieta, Ruch");
    prompt = replaced(prompt, "[LICZBA_WIZYT]", "3");
    prompt = replaced(prompt, "[KONTEKST]", clean_text("Notatka: Jan Kowalski tel. 600 123 456"));
    EXPECT_EQ(
        agent.last_prompt(),
        prompt + "\n--- DANE PACJENTA ---\n" +
            R"({"plec": "K", "wiek": 54, "nazwisko": "[DANE_OSOBOWE]", "uwagi": "Ćwiczenia"})");
    const std::string& sent = agent.last_prompt();
    // The visit count is also filled in inside a condition of the template, so with 3 visits it
    // reads "3 = 4". The bracketed title on the next line is no placeholder and has to reach the
    // model untouched.
    EXPECT_NE(sent.find("- Jeśli 3 = 4, musisz napisać"), std::string::npos);
    EXPECT_NE(sent.find("WIZYTA 1: [Tytuł/Temat]"), std::string::npos);
    for (const char* left :
         {"[LICZBA_WIZYT]", "[TEMATY]", "[KONTEKST]", "Kowalski", "Nowak", "600 123 456"}) {
        EXPECT_EQ(sent.find(left), std::string::npos) << left;
    }
}

TEST(EducationSchedule, EchoedPatientDataIsCut) {
    // An echo is cut from the data heading, or from an object that opens with "plec", to the end
    // of the answer. An object that opens with "wiek" is left alone, which pins how narrow the
    // match is.
    const std::pair<std::string, std::string> cases[] = {
        {"WIZYTA 1: A\n\n--- DANE PACJENTA ---\n{\"plec\": \"K\"}", "WIZYTA 1: A"},
        {"WIZYTA 1: A\n{\"plec\": \"K\", \"wiek\": 54}", "WIZYTA 1: A"},
        {"WIZYTA 1: A\n{\"wiek\": 54}", "WIZYTA 1: A\n{\"wiek\": 54}"},
        {"**WIZYTA 1**: A\n\n\n\n- Cel: x", "WIZYTA 1: A\n\n- Cel: x"},
    };
    for (const auto& [answer, expected] : cases) {
        FakeTextGenerator agent(answer);
        // No topics, zero visits and an empty context are accepted, and the answer is still
        // cleaned.
        EXPECT_EQ(generuj_harmonogram_ipom(agent, {}, 0, "", Record::object()), expected);
    }
}

TEST(EducationMarkdown, Cleaner) {
    // Heading marks go only at the very start of a line, with or without a space after them, so "a
    // # b" and an indented "# c" stay. A star becomes a hyphen only when white space follows it,
    // hence "*nie lista*" is kept. Blank lines before a bullet are swallowed, while elsewhere
    // three or more line breaks shrink to two. A no-break space counts as white space.
    const std::pair<std::string, std::string> cases[] = {
        {"**Dieta**\n## Zalecenia\n* pij wodę", "Dieta\nZalecenia\n- pij wodę"},
        {"a\n\n\n\n\nb", "a\n\nb"},
        {"a\n\n\nb\n\nc", "a\n\nb\n\nc"},
        {"[START]__Tekst__ ~~stary~~[KONIEC]", "Tekst stary"},
        {"#Tytuł\n### \n\nTreść", "Tytuł\nTreść"},
        {"a # b\n  # c", "a # b\n  # c"},
        {"x\n  *  punkt\n*nie lista*", "x\n- punkt\n*nie lista*"},
        {"x\n\n* a\n* b", "x\n- a\n- b"},
        {"\u00a0* a", "- a"},
        {"  \n\n  ", ""},
        {"", ""},
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(_clean_markdown(input), expected) << input;
    }
}

TEST(EducationFailures, EveryGeneratorReturnsItsErrorText) {
    using Generator = std::function<std::string(FakeTextGenerator&)>;
    const std::pair<Generator, std::string> cases[] = {
        {[](FakeTextGenerator& a) { return generuj_edukacje(a, package("")); },
         "Błąd generowania edukacji: "},
        {[](FakeTextGenerator& a) { return generuj_akcje_dynamiczna(a, "x", package("")); },
         "Błąd generowania dynamicznego: "},
        {[](FakeTextGenerator& a) {
             return generuj_harmonogram_ipom(a, {"a"}, 2, "", Record::object());
         },
         "Błąd generowania harmonogramu: "},
    };
    for (const auto& [generate, prefix] : cases) {
        FakeTextGenerator failing;
        failing.fail("HTTP 401: invalid_api_key");
        EXPECT_EQ(generate(failing), prefix + "HTTP 401: invalid_api_key");
        FakeTextGenerator odd;
        odd.throw_odd();
        // The thrown value is an int with no message to compare, so only the prefix is checked.
        EXPECT_EQ(generate(odd).rfind(prefix, 0), 0u);
        FakeTextGenerator empty("");
        // An empty answer is not a failure and comes back without an error prefix.
        EXPECT_EQ(generate(empty), "");
    }
}

TEST(EducationMarkdown, LargeAnswersStayLinear) {
    // Runs of white space and letters with no colon are the worst case of the line scanners.
    std::string answer;
    // Adds 9 bytes a round, 1.8 million in all, followed by about a million hashes on one line. No
    // time is asserted; a quadratic scan would show as a test that hardly finishes.
    for (int i = 0; i < 200000; ++i) answer += "  \n abc \n";
    answer += std::string(1 << 20, '#');
    FakeTextGenerator agent(answer);
    const std::string result = generuj_akcje_dynamiczna(agent, "x", Json::object());
    EXPECT_EQ(result.rfind("abc", 0), 0u);
    EXPECT_EQ(result.find('#'), std::string::npos);
}

}  // namespace
}  // namespace kelvora::logika_edukacja
