/*
 * Checks the logic behind the history tab without any window. A fake text generator replaces the
 * model: it records each prompt and temperature and gives back a fixed answer or a failure. The
 * first tests follow a text from the length limit through scrubbing and the prompt to the parsed
 * and normalised card, including answers that cannot be used, which must come back as a card entry
 * or a message and not as an exception. The rest cover the BMI formula and the one-line export
 * built from structured lists, form and measurements, where wrongly shaped input does throw.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "fake_text_generator.h"
#include "privacy/utils_rodo.h"
#include "workspaces/passport/logika_paszport.h"

namespace kelvora::logika_paszport {
namespace {

using kelvora::testing::FakeTextGenerator;

// Mixes three identifiers with a diagnosis, so tests can check that the former are gone from the
// prompt and the latter is still there.
const std::string PATIENT_TEXT =
    "Pacjent Jan Kowalski, PESEL 12345678901, tel. 600 123 456. Nadciśnienie tętnicze od 2015.";

TEST(PassportShortText, NoModelCallBelowFiveCharacters) {
    // Four Polish letters are eight bytes: the limit counts characters.
    for (const std::string text : {"", "abcd", "ąęść"}) {
        SCOPED_TRACE(text);
        FakeTextGenerator agent("{}");
        // The agent would answer "{}" if asked, which for the history looks the same as the
        // refusal. The empty call list below is what proves that the model was not used.
        EXPECT_EQ(generuj_analize_historii(agent, text), Json::object());
        EXPECT_EQ(generuj_epikryze_zaswiadczenie(agent, text), "Brak danych.");
        EXPECT_TRUE(agent.calls.empty());
    }
    // Five characters are enough, with or without Polish letters: one call from each function
    // makes two.
    FakeTextGenerator agent("{}");
    (void)generuj_analize_historii(agent, "ąęśćż");
    (void)generuj_epikryze_zaswiadczenie(agent, "abcde");
    EXPECT_EQ(agent.calls.size(), 2u);
}

TEST(PassportHistory, PromptCarriesScrubbedTextAtLowTemperature) {
    FakeTextGenerator agent("{}");
    (void)generuj_analize_historii(agent, PATIENT_TEXT);
    ASSERT_EQ(agent.calls.size(), 1u);
    EXPECT_DOUBLE_EQ(agent.calls[0].temperature, 0.1);
    const std::string& prompt = agent.last_prompt();
    // The expected prompt is rebuilt from the template by replacing the marker "{text_input}",
    // which is 12 characters long, with the scrubbed text.
    const std::size_t at = std::string(HISTORY_PROMPT).find("{text_input}");
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(prompt, std::string(HISTORY_PROMPT).replace(at, 12, clean_text(PATIENT_TEXT)));
    // The comparison above uses clean_text on both sides and would hold even if it removed
    // nothing. These searches check the removal itself, and that the marker is gone.
    for (const char* leak : {"Kowalski", "12345678901", "600 123 456", "{text_input}"}) {
        EXPECT_EQ(prompt.find(leak), std::string::npos) << leak;
    }
    EXPECT_NE(prompt.find("Nadciśnienie tętnicze od 2015"), std::string::npos);
}

// The same object has to come out whether it stands alone, is padded with blanks, is surrounded by
// prose, or sits in a fence with or without a language tag, a line break or a closing mark.
TEST(PassportHistory, UnwrapsFencedAnswers) {
    const std::string body = R"({"przewlekle": "I10", "inne": "x"})";
    const std::string answers[] = {
        body,
        "  \n" + body + "\n ",
        "Oto dane:\n```json\n" + body + "\n```\nPozdrawiam",
        "```json " + body,  // never closed
        "```\n" + body + "\n```",
        "```" + body + "```",
    };
    for (const std::string& answer : answers) {
        SCOPED_TRACE(answer);
        FakeTextGenerator agent(answer);
        const Json card = generuj_analize_historii(agent, PATIENT_TEXT);
        EXPECT_EQ(card, Json::parse(body));
    }
}

// "przewlekle" and "zabiegi" get a line break before their second code. The last five entries stay
// as they are although they hold the same pattern, and so does "szpital", whose text already has a
// line break. A comma with no code right after it, as in "Ojciec: I21, Matka: C50", is no place to
// split.
TEST(PassportHistory, RepairsOnlyTheListFields) {
    const Json answer = {
        {"przewlekle", "I10 Nadciśnienie, E11 Cukrzyca"},
        {"leki_stale", "Nadciśnienie, Cukrzyca"},
        {"zabiegi", "A1 x, B2 y"},
        {"szpital", "I10 a\nE11 b, I20 c"},
        {"obciazenia", "Ojciec: I21, Matka: C50"},
        {"uczulenia", "I10 x, E11 y"},
        {"przebyte", "I10 x, E11 y"},
        {"uzaleznienia", "I10 x, E11 y"},
        {"wyniki", "I10 x, E11 y"},
        {"inne", "I10 x, E11 y"},
    };
    FakeTextGenerator agent(answer.dump());
    const Json card = generuj_analize_historii(agent, PATIENT_TEXT);
    const Json expected = {
        {"przewlekle", "I10 Nadciśnienie\nE11 Cukrzyca"},
        {"leki_stale", "Nadciśnienie, Cukrzyca"},
        {"zabiegi", "A1 x\nB2 y"},
        {"szpital", "I10 a\nE11 b, I20 c"},
        {"obciazenia", "Ojciec: I21, Matka: C50"},
        {"uczulenia", "I10 x, E11 y"},
        {"przebyte", "I10 x, E11 y"},
        {"uzaleznienia", "I10 x, E11 y"},
        {"wyniki", "I10 x, E11 y"},
        {"inne", "I10 x, E11 y"},
    };
    EXPECT_EQ(card, expected);
}

// A comma and exactly one blank turn into a line break when an ASCII capital and a digit follow.
// What stands before the comma does not matter, so "Stan po, Z95" is split, while two blanks, a
// lower-case code or a letter without a digit leave the text alone.
TEST(PassportHistory, ListRepairRule) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"I10 A, E11 B, J45 C", "I10 A\nE11 B\nJ45 C"},
        {"I10 A, e11 b", "I10 A, e11 b"},  // lower-case code
        {"I10 A,E11 B", "I10 A,E11 B"},    // no blank
        {"I10 A,  E11 B", "I10 A,  E11 B"},
        {"I10 A, E", "I10 A, E"},  // no digit
        {"Stan po, Z95", "Stan po\nZ95"},
        {"I10 A, Ę1", "I10 A, Ę1"},  // not an ASCII capital
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(_napraw_formatowanie_listy(input), expected) << input;
    }
}

// The form holds text, so each value is converted: 80.5 becomes "80.5", a list becomes one line
// per item and an object "key: value". Null, false and also 0 become empty, while true becomes
// "True".
TEST(PassportHistory, NonTextValuesBecomeFormText) {
    FakeTextGenerator agent(
        R"({"wzrost": 180, "waga": 80.5, "bmi": null, "sbp": 0, "inne": false,)"
        R"( "przewlekle": ["I10 A", "E11 B"], "uczulenia": true, "dodatkowe": {"a": "b"}})");
    const Json card = generuj_analize_historii(agent, PATIENT_TEXT);
    const Json expected = {{"wzrost", "180"},     {"waga", "80.5"},
                           {"bmi", ""},           {"sbp", ""},
                           {"inne", ""},          {"przewlekle", "I10 A\nE11 B"},
                           {"uczulenia", "True"}, {"dodatkowe", "a: b"}};
    EXPECT_EQ(card, expected);
}

// One failing run: a non-null error makes the agent fail with that text, otherwise the answer is
// returned. The last two members are the expected card entry and the exact console output.
struct HistoryFailure {
    const char* name;
    std::string answer;  // ignored when `error` is set
    const char* error;
    std::string inne;
    std::string console;
};

TEST(PassportHistory, FailuresBecomeTheInneEntry) {
    // The bad UTF-8 case has \xC3, which opens a two-byte character, followed by \x28, which
    // cannot continue it. The nested case has balanced brackets 200000 deep and must end in the
    // same entry as broken JSON, not in a crash. A gateway error keeps its own text, both in the
    // card and on the console.
    const HistoryFailure cases[] = {
        {"not json", "Niestety nie mogę.", nullptr, "Błąd formatu danych od AI.",
         "[BŁĄD AI HISTORIA]: Nie udało się sparsować JSON.\n"},
        {"empty", "", nullptr, "Błąd formatu danych od AI.",
         "[BŁĄD AI HISTORIA]: Nie udało się sparsować JSON.\n"},
        {"truncated", R"({"przewlekle": "I10)", nullptr, "Błąd formatu danych od AI.",
         "[BŁĄD AI HISTORIA]: Nie udało się sparsować JSON.\n"},
        {"bad utf-8", "{\"inne\": \"\xC3\x28\"}", nullptr, "Błąd formatu danych od AI.",
         "[BŁĄD AI HISTORIA]: Nie udało się sparsować JSON.\n"},
        {"deep nesting", "{\"inne\": " + std::string(200000, '[') + std::string(200000, ']') + "}",
         nullptr, "Błąd formatu danych od AI.",
         "[BŁĄD AI HISTORIA]: Nie udało się sparsować JSON.\n"},
        {"huge prose", std::string(2 << 20, 'x'), nullptr, "Błąd formatu danych od AI.",
         "[BŁĄD AI HISTORIA]: Nie udało się sparsować JSON.\n"},
        {"gateway error", "", "HTTP 429: insufficient_quota",
         "Błąd przetwarzania: HTTP 429: insufficient_quota",
         "[BŁĄD AI HISTORIA]: HTTP 429: insufficient_quota\n"},
    };
    for (const HistoryFailure& c : cases) {
        SCOPED_TRACE(c.name);
        FakeTextGenerator agent;
        if (c.error) {
            agent.fail(c.error);
        } else {
            agent.reply(c.answer);
        }
        ::testing::internal::CaptureStdout();
        const Json card = generuj_analize_historii(agent, PATIENT_TEXT);
        // Fetching the output also ends the capture, so each pass of the loop has its own pair and
        // cases do not mix.
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.console);
        // The inner parentheses are needed because the macro would otherwise split its arguments
        // at the comma inside the braces.
        EXPECT_EQ(card, (Json{{"inne", c.inne}}));
    }
}

TEST(PassportHistory, AnswerThatIsNotAnObjectOrOddThrowIsAProcessingError) {
    // This answer is valid JSON, so it passes the parser and fails later, for not being an object.
    // That is why the processing message is expected here and not the one about the data format.
    FakeTextGenerator list_agent(R"(["I10", "E11"])");
    FakeTextGenerator odd_agent;
    odd_agent.throw_odd();
    for (FakeTextGenerator* agent : {&list_agent, &odd_agent}) {
        ::testing::internal::CaptureStdout();
        const Json card = generuj_analize_historii(*agent, PATIENT_TEXT);
        const std::string console = ::testing::internal::GetCapturedStdout();
        ASSERT_EQ(card.size(), 1u);
        const std::string inne = card.at("inne").get<std::string>();
        const std::string prefix = "Błąd przetwarzania: ";
        ASSERT_EQ(inne.rfind(prefix, 0), 0u) << inne;
        EXPECT_GT(inne.size(), prefix.size());
        // The wording of these errors is not fixed here; the test demands that the card and the
        // console carry the same non-empty detail after their prefixes.
        EXPECT_EQ(console, "[BŁĄD AI HISTORIA]: " + inne.substr(prefix.size()) + "\n");
    }
}

// The answer is used as plain text with its outer blanks and line breaks removed. The temperature
// is 0.3, against 0.1 for the history, and the source text is scrubbed in the same way.
TEST(PassportCertificate, PromptAndAnswer) {
    FakeTextGenerator agent("\n  Pacjent z nadciśnieniem, wyrównany.  \n");
    EXPECT_EQ(generuj_epikryze_zaswiadczenie(agent, PATIENT_TEXT),
              "Pacjent z nadciśnieniem, wyrównany.");
    ASSERT_EQ(agent.calls.size(), 1u);
    EXPECT_DOUBLE_EQ(agent.calls[0].temperature, 0.3);
    std::string expected(CERTIFICATE_PROMPT);
    expected.replace(expected.find("{text_input}"), 12, clean_text(PATIENT_TEXT));
    EXPECT_EQ(agent.last_prompt(), expected);
    EXPECT_EQ(agent.last_prompt().find("Kowalski"), std::string::npos);
}

// The function does not throw: the caller gets one string either way and can recognise a failure
// only by its prefix. For the odd throw just the prefix is compared, and rfind with position 0
// tests that the text starts with it.
TEST(PassportCertificate, FailureIsReturnedAsText) {
    FakeTextGenerator agent;
    agent.fail("HTTP 401: invalid_api_key");
    EXPECT_EQ(generuj_epikryze_zaswiadczenie(agent, PATIENT_TEXT),
              "Błąd generowania epikryzy: HTTP 401: invalid_api_key");
    FakeTextGenerator odd;
    odd.throw_odd();
    EXPECT_EQ(
        generuj_epikryze_zaswiadczenie(odd, PATIENT_TEXT).rfind("Błąd generowania epikryzy: ", 0),
        0u);
}

// The whole text must be one finite positive number, with a comma or a point and blanks around it
// allowed. "1.8e2" is read as 180, and 58.3 / 1.65² gives 21.41. "180 cm" is refused, so units
// have to be removed before this call, and a negative height is refused although its square would
// be positive.
TEST(PassportBmi, FromHeightAndWeightTexts) {
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"180", "80", "24.69"},   {"180,5", "80", "24.55"}, {" 180 ", "\t80\n", "24.69"},
        {"165", "58,3", "21.41"}, {"1.8e2", "80", "24.69"}, {"0", "80", ""},
        {"180", "0", ""},         {"abc", "80", ""},        {"180", "abc", ""},
        {"", "80", ""},           {"180", "", ""},          {"-180", "80", ""},
        {"inf", "80", ""},        {"180", "nan", ""},       {"180 cm", "80", ""},
        {"1,80,5", "80", ""},
    };
    for (const auto& [height, weight, expected] : cases) {
        EXPECT_EQ(_oblicz_bmi(height, weight), expected) << height << " / " << weight;
    }
}

// The window toolkit adopts the user's locale on Linux; a Polish one prints a decimal comma.
TEST(PassportBmi, PointUnderDecimalCommaLocale) {
    const char* comma_locale = nullptr;
    // setlocale returns null for a name that is not installed and then leaves the locale
    // unchanged, so skipping the test needs no restoring.
    for (const char* name : {"pl_PL.UTF-8", "pl_PL.utf8", "de_DE.UTF-8", "de_DE.utf8"}) {
        if (std::setlocale(LC_NUMERIC, name) != nullptr) {
            comma_locale = name;
            break;
        }
    }
    if (comma_locale == nullptr) GTEST_SKIP() << "no decimal-comma locale installed";
    const std::string bmi = _oblicz_bmi("180", "80");
    const std::string line =
        generuj_ciag_somed_paszport(nullptr, nullptr, {{"wzrost", "180"}, {"waga", "80"}});
    // The locale belongs to the whole process. Both results are computed before this line and
    // compared after it, so the other tests do not run under the comma locale.
    std::setlocale(LC_NUMERIC, "C");
    EXPECT_EQ(bmi, "24.69") << comma_locale;
    EXPECT_EQ(line, "wzrost:180|waga:80|bmi:24.69") << comma_locale;
}

// The empty section and the waist value leave no trace in the line, not even a label, and the
// blank BMI is filled in as 24.69 from height and weight.
TEST(PassportExport, ExampleCard) {
    const Json form = {{"przewlekłe", "I10 Nadciśnienie tętnicze\nE11 Cukrzyca typu 2"},
                       {"leki stałe", ""},
                       {"uczulenia", "Penicylina"},
                       {"wyniki", "HbA1c: 7,2%"}};
    const Json measures = {{"wzrost", "180"},    {"waga", "80"}, {"bmi", ""},
                           {"obwod_pasa", "94"}, {"sbp", "130"}, {"dbp", "80"}};
    const Json no_structured = {{"rozpoznania", Json::array()}, {"leki", Json::array()}};
    EXPECT_EQ(generuj_ciag_somed_paszport(no_structured, form, measures),
              "przewlekłe:I10 Nadciśnienie tętnicze; E11 Cukrzyca typu 2|uczulenia:Penicylina|"
              "wyniki:HbA1c - 7,2%|wzrost:180|waga:80|bmi:24.69|sbp:130|dbp:80");
}

// The form is given in reverse to show that the order of the line is fixed and not taken from the
// input. Labels match the form's keys except "leki stałe", written as "leki_stale". A BMI that is
// already present is passed on as "31,2" without being recalculated.
TEST(PassportExport, LabelsAndOrder) {
    const Json form = {{"INNE", "j"},
                       {"wyniki", "i"},
                       {"przebyte", "h"},
                       {"uzależnienia", "g"},
                       {"obciążenia", "f"},
                       {"uczulenia", "e"},
                       {"zabiegi chirurgiczne", "d"},
                       {"szpital", "c"},
                       {"leki stałe", "b"},
                       {"przewlekłe", "a"}};
    const Json measures = {{"dbp", "80"},   {"sbp", "120"},      {"obwod_pasa", "100"},
                           {"bmi", "31,2"}, {"waga", "90,5 kg"}, {"wzrost", "170"}};
    EXPECT_EQ(generuj_ciag_somed_paszport(Json::object(), form, measures),
              "przewlekłe:a|leki_stale:b|szpital:c|zabiegi chirurgiczne:d|uczulenia:e|"
              "obciążenia:f|uzależnienia:g|przebyte:h|wyniki:i|INNE:j|wzrost:170|"
              "waga:90,5 kg|bmi:31,2|sbp:120|dbp:80");
}

// Null and an empty object give the same empty line, sections made of blanks count as empty, and a
// card with just a waist value exports nothing.
TEST(PassportExport, EmptyAndPartialCards) {
    EXPECT_EQ(generuj_ciag_somed_paszport(Json::object(), Json::object(), Json::object()), "");
    EXPECT_EQ(generuj_ciag_somed_paszport(nullptr, nullptr, nullptr), "");
    const Json blank_form = {{"przewlekłe", "  \n "}, {"INNE", "\r\n"}};
    EXPECT_EQ(generuj_ciag_somed_paszport(Json::object(), blank_form, {{"obwod_pasa", "90"}}), "");
    // BMI needs both height and weight; a blank BMI entry counts as empty.
    EXPECT_EQ(generuj_ciag_somed_paszport(Json::object(), Json::object(), {{"wzrost", "180"}}),
              "wzrost:180");
    EXPECT_EQ(generuj_ciag_somed_paszport(Json::object(), Json::object(),
                                          {{"wzrost", "180"}, {"waga", "80"}, {"bmi", " "}}),
              "wzrost:180|waga:80|bmi:24.69");
    // Text that is not a number is still exported as it stands; it just yields no BMI, and the
    // label is then left out.
    EXPECT_EQ(generuj_ciag_somed_paszport(Json::object(), Json::object(),
                                          {{"wzrost", "abc"}, {"waga", "80"}}),
              "wzrost:abc|waga:80");
}

// An item is built from whichever parts it has: code and description give "I10 (Nadciśnienie)",
// one of them alone stands without brackets, and an item with blank parts is skipped without
// leaving a separator. The resulting text replaces the form's section and is not added to it.
TEST(PassportExport, StructuredListsTakePrecedence) {
    const Json structured = {
        {"rozpoznania",
         {{{"kod", "I10"}, {"opis", "Nadciśnienie"}},
          {{"kod", " "}, {"opis", " "}},
          {{"kod", " E11 "}},
          {{"opis", "Astma"}}}},
        {"leki",
         {{{"nazwa", "Bisoprolol"}, {"dawka", "5 mg"}, {"sposób", "1x1"}},
          {{"nazwa", ""}, {"dawka", ""}, {"sposób", ""}},
          {{"nazwa", " Metformina "}, {"sposób", "2x1"}}}},
    };
    const Json form = {{"przewlekłe", "tekst z formularza"}, {"leki stałe", "inne leki"}};
    EXPECT_EQ(_formatuj_rozpoznania_icd(structured["rozpoznania"]),
              "I10 (Nadciśnienie); E11; Astma");
    EXPECT_EQ(_formatuj_leki(structured["leki"]), "Bisoprolol 5 mg 1x1; Metformina 2x1");
    EXPECT_EQ(generuj_ciag_somed_paszport(structured, form, Json::object()),
              "przewlekłe:I10 (Nadciśnienie); E11; Astma|"
              "leki_stale:Bisoprolol 5 mg 1x1; Metformina 2x1");
    // Lists that give no text leave the form's text in place.
    const Json empty_items = {{"rozpoznania", {{{"kod", ""}}}}, {"leki", Json::array()}};
    EXPECT_EQ(generuj_ciag_somed_paszport(empty_items, form, Json::object()),
              "przewlekłe:tekst z formularza|leki_stale:inne leki");
}

// A bar with blanks around it separates entries and becomes "; ", while a bare one becomes "/", so
// "x | y|z" gives "x; y/z". Runs of blanks shrink to one, and the trimming at the ends covers the
// no-break and the ideographic space too. Numbers are turned into text and null into an empty
// string.
TEST(PassportExport, ValueCleaning) {
    const std::pair<Json, std::string> cases[] = {
        {"a\n\nb", "a; ; b"},  {"a\r\nb\nc", "a; b; c"},
        {"x | y|z", "x; y/z"}, {"HbA1c: 7,2%", "HbA1c - 7,2%"},
        {"a::b", "a - - b"},   {"a;;b", "a; b"},
        {"a;;;b", "a; ; b"},   {"a    b", "a b"},
        {"a;    b", "a; b"},   {"  a  ", "a"},
        {"a\n", "a"},          {"\u00a0a\u3000", "a"},
        {180, "180"},          {72.5, "72.5"},
        {nullptr, ""},
    };
    for (const auto& [value, expected] : cases) {
        const std::string cleaned = _oczysc_i_sformatuj_wartosc(value);
        EXPECT_EQ(cleaned, expected) << value.dump();
        // Line breaks, bars and colons may not survive in any value, because the export uses the
        // bar between fields and the colon after a label.
        EXPECT_EQ(cleaned.find_first_of("\n|:"), std::string::npos);
    }
}

// Null counts as absent, but a value of the wrong shape is an error and not an empty card: a list
// given as text, a drug that is bare text, a form that is an array, measurements that are a
// string. Callers have to be ready for std::invalid_argument.
TEST(PassportExport, MalformedInputThrows) {
    const Json form = {{"przewlekłe", "a"}};
    EXPECT_THROW((void)generuj_ciag_somed_paszport({{"rozpoznania", "I10"}}, form, nullptr),
                 std::invalid_argument);
    EXPECT_THROW((void)generuj_ciag_somed_paszport({{"leki", {"Bisoprolol"}}}, form, nullptr),
                 std::invalid_argument);
    EXPECT_THROW((void)generuj_ciag_somed_paszport(nullptr, Json::array({"a"}), nullptr),
                 std::invalid_argument);
    EXPECT_THROW((void)generuj_ciag_somed_paszport(nullptr, form, "180"), std::invalid_argument);
}

}  // namespace
}  // namespace kelvora::logika_paszport
