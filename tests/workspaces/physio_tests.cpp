/*
 * Checks the text sent to the model for a physiotherapy plan and the handling of what comes back,
 * with a fake generator in place of a provider. A JSON package goes through build_physio_message,
 * which fills the prompt's placeholders and appends the patient's source text and the record;
 * physio_source_text prepares that source text under a length limit. generuj_plan_fizjo sends the
 * same message and returns either the tidied answer or an error sentence. The last test pins the
 * prompt constant, whose placeholder counts the message tests rely on.
 */
#include <gtest/gtest.h>

#include <string>

#include "fake_text_generator.h"
#include "privacy/utils_rodo.h"
#include "workspaces/physio/logika_fizjo.h"

namespace kelvora::logika_fizjo {
namespace {

using kelvora::testing::FakeTextGenerator;

// Counts occurrences that do not overlap, since the search resumes behind each hit: "aa" is found
// twice in "aaaa". The needle must not be empty, or the search would stay on one spot and the loop
// would not end.
[[nodiscard]] std::size_t count(std::string_view text, std::string_view needle) {
    std::size_t n = 0;
    for (std::size_t at = text.find(needle); at != std::string_view::npos;
         at = text.find(needle, at + needle.size())) {
        ++n;
    }
    return n;
}

// Takes what follows the last occurrence of the mark. A missing mark gives an empty string, the
// same as a mark at the very end, so a test that expects an empty tail could not tell the two
// apart.
[[nodiscard]] std::string tail_after(const std::string& text, std::string_view mark) {
    const std::size_t at = text.rfind(mark);
    return at == std::string::npos ? std::string() : text.substr(at + mark.size());
}

TEST(PhysioMessage, DefaultsWithEmptyPackage) {
    // An empty object, a null package and a package with an empty list and a null count must all
    // fall back to the same defaults.
    for (const Json& paczka : {Json::object(), Json(nullptr),
                               Json{{"zabiegi", Json::array()}, {"liczba_wizyt", nullptr}}}) {
        SCOPED_TRACE(paczka.dump());
        const std::string message = build_physio_message(paczka).text();
        EXPECT_NE(message.find("\n3. [PRIORYTET] ZLECONE ZABIEGI: Dobierz optymalne procedury\n"),
                  std::string::npos);
        EXPECT_NE(message.find("\n4. CZAS TRWANIA: 10 wizyt.\n"), std::string::npos);
        EXPECT_NE(message.find("(Plan na 10 wizyt)"), std::string::npos);
        // The three are the duration line, the plan heading checked above and the sentence that
        // starts with "Rozdziel"; a fourth or a missing one means that a placeholder was added or
        // skipped.
        EXPECT_EQ(count(message, "10 wizyt"), 3u);
        EXPECT_EQ(message.find("[LISTA_ZABIEGOW]"), std::string::npos);
        EXPECT_EQ(message.find("[LICZBA_WIZYT]"), std::string::npos);
        // This bracketed title is left for the model to fill in, so unlike the two placeholders
        // above it has to survive the substitution.
        EXPECT_NE(message.find("[TUTAJ WPISZ TYTUŁ PLANU]"), std::string::npos);
        // With no source text the section stays as blank lines, and a missing record is written as
        // an empty object.
        EXPECT_EQ(tail_after(message, "--- DANE PACJENTA ---"), "\n\n\n--- METRYCZKA ---\n{}");
    }
}

TEST(PhysioMessage, ProceduresVisitsSourceAndRecord) {
    const Json paczka = {
        {"zabiegi", {"Masaż klasyczny", "Kinesiotaping"}},
        {"liczba_wizyt", "8"},
        {"tekst_zrodlowy", "DANE Z DOKUMENTACJI:\nJan Kowalski, ból kolana"},
        {"metryczka",
         {{"wiek", 54},
          {"plec", "K"},
          {"imie", "Anna"},
          {"waga", 72.0},
          {"bmi", 24.5},
          {"cukrzyca", false},
          {"uwagi", "Ból \"ostry\"\n\x01"},
          {"alergie", nullptr}}},
    };
    const std::string message = build_physio_message(paczka).text();
    // Rebuilds the expected prompt from the constant by plain replacement, so rewording the prompt
    // does not break this test. 16 and 14 are the lengths of the two placeholders with their
    // brackets; each loop ends because the inserted text holds no placeholder.
    std::string prompt(PHYSIO_PROMPT);
    for (std::size_t at; (at = prompt.find("[LISTA_ZABIEGOW]")) != std::string::npos;) {
        prompt.replace(at, 16, "Masaż klasyczny, Kinesiotaping");
    }
    for (std::size_t at; (at = prompt.find("[LICZBA_WIZYT]")) != std::string::npos;) {
        prompt.replace(at, 14, "8");
    }
    // The record keeps the order of its keys, a space after each comma and colon, Polish letters
    // as they are and 72.0 with its decimal. The first name is masked, and the control character
    // 0x01 comes out as a six-character escape. This is a raw string, so its backslashes are part
    // of the expected text.
    const std::string record_line =
        R"({"wiek": 54, "plec": "K", "imie": "[DANE_OSOBOWE]", "waga": 72.0, "bmi": 24.5, )"
        R"("cukrzyca": false, "uwagi": "Ból \"ostry\"\n\u0001", "alergie": null})";
    // The expected source text comes from clean_text itself, so this comparison would hold even if
    // nothing were masked; the searches for both names below close that gap.
    EXPECT_EQ(message, prompt + "\n--- DANE PACJENTA ---\n" +
                           clean_text("DANE Z DOKUMENTACJI:\nJan Kowalski, ból kolana") +
                           "\n\n--- METRYCZKA ---\n" + record_line);
    EXPECT_EQ(count(message, "Masaż klasyczny, Kinesiotaping"), 2u);
    EXPECT_EQ(message.find("Kowalski"), std::string::npos);
    EXPECT_EQ(message.find("Anna"), std::string::npos);
}

// Procedure names are typed by the user and went out verbatim after "ZLECONE ZABIEGI:".
TEST(PhysioMessage, ProceduresAndTheBoxPatientLeaveScrubbed) {
    // The patient from the form is known by name here, so inflected forms such as "Bożeny" in the
    // visit count must go too. Other people, in the procedures and the record, have to be caught
    // without that help.
    const ScrubContext who = ScrubContext::for_patient("Bożena", "Wiśniewska", "57031512345");
    const Json paczka = {
        {"zabiegi", {"Kinesiotaping (dzwonić: Jan Kowalski 601 234 567)", "Laser"}},
        {"liczba_wizyt", "8 (pani Bożeny)"},
        {"tekst_zrodlowy", "Wiśniewska, PESEL 570315 12345"},
        {"metryczka", {{"uwagi", "córka Bogumiła Kamińska"}}},
    };
    const std::string message = build_physio_message(paczka, who).text();
    EXPECT_NE(message.find("ZLECONE ZABIEGI: Kinesiotaping (dzwonić: [DANE_OSOBOWE] [TEL]), "
                           "Laser"),
              std::string::npos)
        << message;
    // Stems instead of full names, so that any case ending left in the message is found; "570315"
    // likewise catches the PESEL typed with a space in the middle.
    for (const char* left :
         {"Kowalski", "601 234 567", "Bożen", "Wiśniewsk", "570315", "Bogumiła", "Kamińska"})
        EXPECT_EQ(message.find(left), std::string::npos) << left;
}

TEST(PhysioMessage, VisitCountAsNumberAndOddValues) {
    // A JSON number and a string must print alike: 12 gives "12 wizyt", without quotes or a
    // decimal point.
    const std::pair<Json, std::string> cases[] = {
        {{{"liczba_wizyt", 12}}, "12"},
        {{{"liczba_wizyt", "15"}}, "15"},
    };
    for (const auto& [paczka, visits] : cases) {
        const std::string message = build_physio_message(paczka).text();
        EXPECT_EQ(count(message, "CZAS TRWANIA: " + visits + " wizyt."), 1u);
        EXPECT_EQ(count(message, "Rozdziel " + visits + " wizyt"), 1u);
        EXPECT_EQ(count(message, "(Plan na " + visits + " wizyt)"), 1u);
    }
    // Invalid UTF-8 in the record still gives valid JSON text.
    const std::string message =
        build_physio_message({{"metryczka", {{"uwagi", "a\xC3(b"}}}}).text();
    // The byte 0xC3 announces a two-byte character, but a bracket follows. The lone byte becomes
    // U+FFFD, the bytes EF BF BD, and the bracket is kept.
    EXPECT_EQ(tail_after(message, "--- METRYCZKA ---\n"), "{\"uwagi\": \"a\xEF\xBF\xBD(b\"}");
}

// What the clinician typed in the remarks and what the procedure list says always reach the
// model; only the documentation gives way to the limit.
TEST(PhysioSource, OnlyTheDocumentationIsCut) {
    const std::string referral(20000, 'x');
    const std::string remark = "Rozrusznik serca - NIE stosować prądów!";
    const std::string remarks_part = "UWAGI KLINICZNE:\n" + remark;
    struct Case {
        const char* name;
        std::string documentation, remarks;
        std::size_t limit;
        std::string expected;
    };
    // The documentation heading with its line break takes 21 characters, the blank line between
    // the parts 2 and the remarks part 56 (17 for its heading, 39 for the remark). A
    // 20000-character referral is therefore cut to 12000 - 21 - 2 - 56 = 11921, or to 11979
    // without remarks. With a limit of 20 the remarks alone are over it, so the documentation goes
    // entirely. In the last case 24 - 21 leaves room for three letters, which take six bytes.
    const Case cases[] = {
        {"both fit", "ból kolana", remark, 12000,
         "DANE Z DOKUMENTACJI:\nból kolana\n\n" + remarks_part},
        {"long referral, remarks kept whole", referral, remark, 12000,
         "DANE Z DOKUMENTACJI:\n" + referral.substr(0, 12000 - 21 - 2 - 56) + "\n\n" +
             remarks_part},
        {"long referral, no remarks", referral, "", 12000,
         "DANE Z DOKUMENTACJI:\n" + referral.substr(0, 12000 - 21)},
        {"remarks alone", "", remark, 12000, remarks_part},
        {"remarks longer than the limit", "ból kolana", remark, 20, remarks_part},
        {"characters, not bytes", "żżżżż", "", 24, "DANE Z DOKUMENTACJI:\nżżż"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(physio_source_text(c.documentation, c.remarks, c.limit), c.expected);
    }
    // The cut text must also pass through the message builder with the remark and both procedures
    // intact.
    const std::string message =
        build_physio_message({{"tekst_zrodlowy", physio_source_text(referral, remark, 12000)},
                              {"zabiegi", {"Laser", "Krioterapia"}}})
            .text();
    EXPECT_NE(message.find(remark), std::string::npos);
    EXPECT_NE(message.find("ZLECONE ZABIEGI: Laser, Krioterapia"), std::string::npos);
}

TEST(PhysioPlan, CallAndAnswerCleaning) {
    // Double asterisks and double hashes are removed along with the outer whitespace, while single
    // ones stay: they may be bullets or numbering. The space that followed the hashes remains,
    // hence " Faza 1".
    FakeTextGenerator agent("  **PLAN**\n## Faza 1\n*ćwiczenie* #1  \n");
    EXPECT_EQ(generuj_plan_fizjo(agent, {{"zabiegi", {"Laser"}}}), "PLAN\n Faza 1\n*ćwiczenie* #1");
    ASSERT_EQ(agent.calls.size(), 1u);
    EXPECT_DOUBLE_EQ(agent.calls[0].temperature, 0.4);
    EXPECT_EQ(agent.last_prompt(), build_physio_message({{"zabiegi", {"Laser"}}}).text());
}

TEST(PhysioPlan, FailuresAndEmptyAnswers) {
    // A failed call is returned as ordinary text behind a fixed prefix instead of an exception
    // reaching the caller.
    FakeTextGenerator failing;
    failing.fail("HTTP 429: insufficient_quota");
    EXPECT_EQ(generuj_plan_fizjo(failing, Json::object()),
              "Błąd generowania planu fizjoterapii: HTTP 429: insufficient_quota");
    FakeTextGenerator odd;
    // Whatever odd thing is thrown, the answer must still begin with the prefix; rfind with
    // position 0 is a starts-with test. The rest of the wording is left open.
    odd.throw_odd();
    EXPECT_EQ(
        generuj_plan_fizjo(odd, Json::object()).rfind("Błąd generowania planu fizjoterapii: ", 0),
        0u);
    // An answer made of markers and blanks tidies down to nothing and comes back as an empty
    // string, not as an error.
    FakeTextGenerator empty("  ** ## \n");
    EXPECT_EQ(generuj_plan_fizjo(empty, Json::object()), "");
}

TEST(PhysioPrompt, ShapeOfTheConstant) {
    EXPECT_TRUE(PHYSIO_PROMPT.starts_with("\nJESTEŚ DOŚWIADCZONYM"));
    EXPECT_TRUE(PHYSIO_PROMPT.ends_with("\n5. CZERWONE FLAGI I ROKOWANIE\n"));
    // Two and three are the numbers the message tests count on after substitution, so a prompt
    // edit that changes them has to change those tests too.
    EXPECT_EQ(count(PHYSIO_PROMPT, "[LISTA_ZABIEGOW]"), 2u);
    EXPECT_EQ(count(PHYSIO_PROMPT, "[LICZBA_WIZYT]"), 3u);
    EXPECT_NE(PHYSIO_PROMPT.find("\n   - Krótko: co chcemy osiągnąć.\n"), std::string_view::npos);
}

}  // namespace
}  // namespace kelvora::logika_fizjo
