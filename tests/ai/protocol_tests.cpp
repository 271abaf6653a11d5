// The text side of the OCR and report protocol, the error translations and text helpers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ai/error_translation.h"
#include "ai/http.h"
#include "ai/ocr_protocol.h"
#include "ai/prompts.h"
#include "ai/text_util.h"
#include "core/log.h"

namespace kelvora::ai {
namespace {

// Catches console output for the test: every line the code logs through the first sink is appended
// to `lines`, in order. The second sink stays empty. Tests that count lines must clear `lines`
// between two calls, since nothing resets it within a test.
class Console : public ::testing::Test {
  protected:
    std::vector<std::string> lines;
    void SetUp() override {
        kelvora::log::set_sinks({[this](const std::string& l) { lines.push_back(l); }, {}});
    }
    // The sink lambda holds `this`, and gtest destroys the fixture after every test. Without this
    // reset, a later log call would write into a vector that no longer exists.
    void TearDown() override { kelvora::log::set_sinks({}); }
};

// One row of the cutting table: the model's answer and the two parts expected from it. `name`
// becomes the suffix of the gtest name, so it must be unique within the suite and hold only
// letters, digits and underscores.
struct CutCase {
    const char* name;
    std::string answer;
    std::string transcription;
    // A list of pairs that each begin with a string becomes an object, so `Json{{"wiek", 54}}`
    // means {"wiek": 54}. `Json::object()` is the expected value when no record could be read; a
    // null would not compare equal to it.
    Json record;
};

class OcrCutting : public Console, public ::testing::WithParamInterface<CutCase> {};

TEST_P(OcrCutting, YieldsTranscriptionAndRecord) {
    const CutCase& c = GetParam();
    const OcrResult r = parse_ocr_answer(c.answer);
    EXPECT_EQ(r.raw_text, c.transcription);
    EXPECT_EQ(r.json_data, c.record);
    EXPECT_TRUE(r.json_data.is_object());
}

// The transcription expected when a JSON fence is all the answer holds, so that no text is left in
// front of it. An empty answer does not get this note: its transcription stays empty.
const std::string RECOVERY(OCR_RECOVERY_NOTE);

// The rows fix which cut wins: the separator, then a closed ```json fence, then a plain fence
// pair, then the stretch of braces. A lone unclosed fence blocks the brace cut too, so that answer
// comes back whole. The cut text is stripped, but an answer with nothing to cut keeps its outer
// blanks. A failed parse does not undo the cut: with `{"wiek": }` after the separator the
// transcription is still "Tekst" and the record an empty object.
INSTANTIATE_TEST_SUITE_P(
    Rules, OcrCutting,
    ::testing::Values(
        CutCase{"separator", "Tekst\n---JSON_DATA_START---\n{\"wiek\": 54}", "Tekst",
                Json{{"wiek", 54}}},
        CutCase{"commentary_after_json",
                "Tekst\n---JSON_DATA_START---\n{\"wiek\": 54}\nTo wszystko, co znalazłem.", "Tekst",
                Json{{"wiek", 54}}},
        CutCase{"second_separator_drops_the_rest",
                "A\n---JSON_DATA_START---\n{\"a\": 1}\n---JSON_DATA_START---\n{\"b\": 2}", "A",
                Json{{"a", 1}}},
        CutCase{"fenced_json_after_separator", "A\n---JSON_DATA_START---\n```json\n{\"a\": 1}\n```",
                "A", Json{{"a", 1}}},
        CutCase{"only_a_json_fence", "```json\n{\"wiek\": 60}\n```", RECOVERY, Json{{"wiek", 60}}},
        CutCase{"unclosed_json_fence", "Tekst\n```json\n{\"wiek\": 60}",
                "Tekst\n```json\n{\"wiek\": 60}", Json::object()},
        CutCase{"json_fence_after_text", "Wynik badania\n```json\n{\"hdl\": 1.2}\n```\nkoniec",
                "Wynik badania", Json{{"hdl", 1.2}}},
        CutCase{"plain_fence_pair_when_json_fence_unclosed", "Opis ```{\"a\": 1}``` i ```json {",
                "Opis", Json{{"a", 1}}},
        CutCase{"braces_without_separator", "Tekst przed\n{\"sbp\": 140}\n", "Tekst przed",
                Json{{"sbp", 140}}},
        // The stretch from the first "{" to the last "}" swallows the braces in the text.
        CutCase{"braces_in_text_and_json_at_end", "Wynik {ok} dalej\n{\"wiek\": 54}", "Wynik",
                Json::object()},
        CutCase{"nothing_to_cut", "  Sam tekst bez danych \n", "  Sam tekst bez danych \n",
                Json::object()},
        CutCase{"json_list_is_no_record", "Tekst\n---JSON_DATA_START---\n[1, 2]", "Tekst",
                Json::object()},
        CutCase{"json_number_is_no_record", "Tekst\n---JSON_DATA_START---\n42", "Tekst",
                Json::object()},
        CutCase{"empty_json_part", "Tekst\n---JSON_DATA_START---\n", "Tekst", Json::object()},
        CutCase{"broken_json", "Tekst\n---JSON_DATA_START---\n{\"wiek\": }", "Tekst",
                Json::object()},
        CutCase{"empty_answer", "", "", Json::object()}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Console, JsonReadingWritesItsConsoleLines) {
    (void)parse_ocr_answer("A\n---JSON_DATA_START---\n{\"a\": 1}");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "[DEBUG OCR] SUKCES: Znaleziono poprawny JSON.");
    // Drops the success line, so that the next size check counts only what the second call wrote.
    lines.clear();
    (void)parse_ocr_answer("A\n---JSON_DATA_START---\n{\"a\": 1} koniec");
    ASSERT_EQ(lines.size(), 1u);
    // `rfind(prefix, 0) == 0` is a starts-with test. The rest of the line comes from the JSON
    // parser and is left open, so a change in its wording does not break the test.
    EXPECT_EQ(lines[0].rfind("[DEBUG OCR] Błąd parsowania JSON: ", 0), 0u);
}

TEST_F(Console, HugeAndInvalidUtf8AnswersDoNotBreakCutting) {
    // Two million opening braces and no closing one: the brace search finds a start but no end,
    // and the record has to stay empty.
    std::string answer(2'000'000, '{');
    answer += "\xff\xfe";
    const OcrResult r = parse_ocr_answer(answer);
    EXPECT_TRUE(r.json_data.empty());
    // The transcription ends in a lead byte without its continuation. Stripping must take the
    // newline after it and leave the byte alone. On the other side of the separator, the 0xFF
    // inside the string is not valid UTF-8, so the parser rejects the whole record.
    const OcrResult bad = parse_ocr_answer("ab\xc3\n---JSON_DATA_START---\n{\"x\": \"\xff\"}");
    EXPECT_EQ(bad.raw_text, "ab\xc3");
    EXPECT_TRUE(bad.json_data.empty());
}

// An empty context adds neither the context heading nor blank lines, so the plain prompt must
// equal the two constants joined. The last check then uses that same text as the exact prefix of a
// prompt with context.
TEST(OcrPrompt, IsExtractionPromptThenInstructionThenContext) {
    const std::string plain = build_ocr_prompt(scrub("")).text();
    EXPECT_EQ(plain, std::string(OCR_EXTRACTION_PROMPT.view()) +
                         std::string(OCR_TECHNICAL_INSTRUCTION.view()));
    EXPECT_EQ(plain.rfind("\nJESTEŚ ZAAWANSOWANYM SILNIKIEM OCR (ETAP 1)", 0), 0u);
    EXPECT_EQ(plain.find("--- KONTEKST ---"), std::string::npos);
    EXPECT_TRUE(plain.ends_with("WAŻNE: Nie dodawaj żadnych komentarzy po JSONie."));
    // Pins the number of line breaks before the technical heading, which an edit to either
    // constant could easily change.
    EXPECT_NE(plain.find("Jeśli brak danych, wpisz null lub false.\n\n\n--- INSTRUKCJA TECHNICZNA"),
              std::string::npos);

    EXPECT_EQ(build_ocr_prompt(scrub("pali 10 papierosów")).text(),
              plain + "\n\n--- KONTEKST ---\npali 10 papierosów");
}

TEST(ReportPrompt, FollowsThePromptWithTheDataSection) {
    const std::string p = build_report_prompt(scrub("{}")).text();
    EXPECT_EQ(p.rfind("\nTRYB: FORMATOWANIE RAPORTU (Bloki A i B)\n", 0), 0u);
    EXPECT_TRUE(p.ends_with("(są w innej sekcji).\n\n--- DANE ---\n{}"));
}

TEST(ReportPayload, IsScrubbedAndIndentedByTwo) {
    const std::string payload =
        build_report_payload(R"({"wiek": 54, "wywiad": "PESEL 44051401359", "nazwa": "Łódź"})")
            .str();
    // Besides the indent, this shows that keys keep their input order: a map sorted by key would
    // print "nazwa" before "wiek". The number also stays a number, without quotes.
    EXPECT_EQ(payload.rfind("{\n  \"wiek\": 54,\n", 0), 0u) << payload;
    EXPECT_EQ(payload.find("44051401359"), std::string::npos);
    EXPECT_NE(payload.find("Łódź"), std::string::npos);
}

// A payload that was not JSON went to the model as given, personal data and all. It now leaves
// as scrubbed text, with a log line saying so; text without personal data is kept as it is.
TEST_F(Console, APayloadThatIsNotJsonLeavesScrubbedAsText) {
    struct Case {
        std::string payload;
        std::string sent;
    };
    // The first row has nothing to scrub and must pass through unchanged. The second is an object
    // without its closing brace. The third has no labels at all, so the numbers must be recognised
    // by their form alone, the phone number with dashes as well as the one with spaces.
    const Case cases[] = {
        {"nie JSON {", "nie JSON {"},
        {"{\"uwagi\": \"pacjent Jan Kowalski, PESEL 44051401359, tel. 601 234 567\"",
         "{\"uwagi\": \"pacjent [DANE_OSOBOWE], PESEL [USUNIĘTO_PESEL], tel. [TEL]\""},
        {"wiek 54; 44051401359; 501-222-333", "wiek 54; [USUNIĘTO_PESEL]; [TEL]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.payload);
        lines.clear();
        EXPECT_EQ(build_report_payload(c.payload).str(), c.sent);
        // Exactly one line per payload, even when scrubbing changed nothing. It is an ASSERT
        // because the next check reads `lines[0]`.
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0],
                  "[RAPORT] Dane raportu nie są poprawnym JSON; wysłano je jako tekst "
                  "po anonimizacji.");
    }
}

// The parser's message quotes the text it stopped at: the console line gets it scrubbed.
TEST_F(Console, AParseErrorLineCarriesNoPatientText) {
    (void)parse_ocr_answer("x\n---JSON_DATA_START---\n{\"uwagi\": \"Jan Kowalski 601 234 567\" 5}");
    // Without this check the loop below would pass on an empty list and prove nothing. The stray 5
    // right after the quoted text makes the parse fail close to the personal data.
    ASSERT_FALSE(lines.empty());
    for (const std::string& line : lines) {
        EXPECT_EQ(line.find("Kowalski"), std::string::npos) << line;
        EXPECT_EQ(line.find("601 234 567"), std::string::npos) << line;
    }
}

// A model answer of any depth came back as the record, and the report payload overflowed the
// stack in its own printing. Records deeper than the reading limit are no records.
TEST_F(Console, DeeplyNestedAnswersAndPayloadsAreRefused) {
    // Builds a valid record with `depth` arrays inside the object: nested(2) gives {"wiek": 54,
    // "x": [[1]]}. The object itself is one more level, so the total nesting is depth + 1.
    const auto nested = [](int depth) {
        return "{\"wiek\": 54, \"x\": " + std::string(std::size_t(depth), '[') + "1" +
               std::string(std::size_t(depth), ']') + "}";
    };
    struct Case {
        int depth;
        bool record;
    };
    // 63 arrays plus the object make 64 levels and are still read; 65 arrays make 66 and are
    // refused. The step between them is not tested.
    for (const Case c : {Case{10, true}, Case{63, true}, Case{65, false}, Case{100'000, false}}) {
        SCOPED_TRACE(c.depth);
        const std::string answer =
            "Transkrypcja Jan Kowalski\n" + std::string(OCR_JSON_SEPARATOR) + nested(c.depth);
        const OcrResult result = parse_ocr_answer(answer);
        // "wiek" stands outside the nested part, so its absence shows that the record is refused
        // as a whole and not just trimmed at the limit.
        EXPECT_EQ(result.json_data.contains("wiek"), c.record);
        EXPECT_TRUE(result.json_data.is_object());
    }
    // Too deep to print as JSON: it leaves scrubbed, as text.
    const std::string deep =
        "{\"uwagi\": \"Jan Kowalski PESEL 44051401359\", \"x\": " + std::string(100'000, '[') +
        std::string(100'000, ']') + "}";
    const std::string payload = build_report_payload(deep).str();
    EXPECT_EQ(payload.find("44051401359"), std::string::npos);
    EXPECT_EQ(payload.find("Kowalski"), std::string::npos);
    // The placeholder proves that the text was scrubbed and sent. The two checks above would also
    // pass if the payload had been dropped.
    EXPECT_NE(payload.find("[USUNIĘTO_PESEL]"), std::string::npos);
}

// An answer of 40 000 keys took seconds: keys were found by a linear search on each insert.
TEST(OcrAnswer, ManyKeysKeepTheirOrderAndLastValue) {
    // No time is asserted here. A linear search on each insert would need about 200 000² / 2 = 20
    // billion key comparisons, so a relapse shows up as a very long run.
    constexpr int KEYS = 200'000;
    std::string json = "{";
    for (int i = 0; i < KEYS; ++i)
        json += "\"pole" + std::to_string(i) + "\": " + std::to_string(i) + ", ";
    // Closes the list after its trailing comma and repeats the first key. The duplicate must not
    // add an entry: the size stays at KEYS, "pole0" keeps its first place and takes the later
    // value.
    json += "\"pole0\": \"ostatnia\"}";
    const OcrResult result = parse_ocr_answer("Tekst\n" + std::string(OCR_JSON_SEPARATOR) + json);
    ASSERT_EQ(result.json_data.size(), std::size_t(KEYS));
    EXPECT_EQ(result.json_data.begin().key(), "pole0");
    EXPECT_EQ(result.json_data["pole0"], "ostatnia");
    EXPECT_EQ(result.json_data["pole199999"], 199999);
}

// `a` and `b` are the expected blocks before and after the first separator, already cleaned of
// headings and bold marks.
struct SplitCase {
    const char* name;
    std::string answer;
    std::string a, b;
};

class ReportSplitting : public ::testing::TestWithParam<SplitCase> {};

TEST_P(ReportSplitting, GivesCleanedBlocks) {
    const auto [a, b] = split_report_answer(GetParam().answer);
    EXPECT_EQ(a, GetParam().a);
    EXPECT_EQ(b, GetParam().b);
}

// Only the first separator cuts; later ones remain as text in the second block. Cleaning removes
// `**` wherever it stands, then the heading and the blanks around it: "**BLOK B**\nEpikryza
// pacjenta." becomes "Epikryza pacjenta.". Without a separator the whole answer is cleaned as the
// first block, and the second is a fixed notice instead of an empty string.
INSTANTIATE_TEST_SUITE_P(
    Blocks, ReportSplitting,
    ::testing::Values(
        SplitCase{"headings_removed",
                  "BLOK A\n- Ryzyko wysokie\n---[SEPARATOR]---\n**BLOK B**\nEpikryza pacjenta.",
                  "- Ryzyko wysokie", "Epikryza pacjenta."},
        SplitCase{"markdown_heading", "## BLOK A\n- punkt\n---[SEPARATOR]---\nB", "- punkt", "B"},
        SplitCase{"phrase_inside_line", "BLOK A: ANALIZA KLINICZNA (Fakty)\n---[SEPARATOR]---\nx",
                  "(Fakty)", "x"},
        SplitCase{"bold_removed_everywhere", "**Ryzyko:** wysokie---[SEPARATOR]---**B**",
                  "Ryzyko: wysokie", "B"},
        SplitCase{"further_separators_stay_in_b", "A---[SEPARATOR]---B1---[SEPARATOR]---B2", "A",
                  "B1---[SEPARATOR]---B2"},
        SplitCase{"no_separator", "  **BLOK A** tylko jeden blok ", "tylko jeden blok",
                  std::string(REPORT_SEPARATOR_MISSING)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReportCleaning, RemovesThePhrasesInOrder) {
    // The long heading must go as a whole, colon included, and not just its "BLOK B" part.
    EXPECT_EQ(clean_report_block("BLOK B: EPIKRYZA I PLAN POSTĘPOWANIA\nTekst"), "Tekst");
    EXPECT_EQ(clean_report_block("EPIKRYZA (Holistyczny) Tekst"), "Tekst");
    // Case-sensitive: lower-case headings stay.
    EXPECT_EQ(clean_report_block("blok a"), "blok a");
}

struct TranslationCase {
    std::string error;
    bool warning;
    std::string title;
};

TEST(ErrorTranslation, BackgroundErrorRowsInOrder) {
    // Order matters where a text fits several rows: 429 with insufficient_quota counts as
    // overload, while 403 with the same code is a quota warning. A Retry-After note outranks the
    // 503 beside it. The port 44012 contains 401 and the time 4291 contains 429, so a plain
    // substring search would pick the wrong row.
    const std::vector<TranslationCase> cases = {
        {"Error code: 429 - insufficient_quota", true, "Chwilowe Przeciążenie"},
        {"Error code: 403 - {\"code\": \"insufficient_quota\"}", true, "Ostrzeżenie o Limicie"},
        {"Error code: 401 - bad", false, "Błąd Klucza API"},
        {"Error code: 400 - {\"code\": \"INVALID_API_KEY\"}", false, "Błąd Klucza API"},
        {"Error code: 400 - {\"reason\": \"API_KEY_INVALID\"}", false, "Błąd Klucza API"},
        {"Błąd Generowania (gemini): PRZEKROCZONO LIMIT PRÓB (3 próby): Error code: 503 - x", false,
         "Serwer Niedostępny"},
        {"Coś Innego", false, "Problem Techniczny"},
        // Digits of a port, a time or an id are no status code.
        {"Connection error: Failed to connect to 127.0.0.1 port 44012 after 4291 ms", false,
         "Problem Techniczny"},
        {"Error code: 400 - {\"request_id\": \"req_4019a\"}", false, "Problem Techniczny"},
        // A server that asks for a wait beyond the retry limit is a rate limit too.
        {"Błąd Generowania (claude): Error code: 503 - {} (Retry-After: 3600 s)", true,
         "Chwilowe Przeciążenie"},
    };
    for (const auto& c : cases) {
        const ErrorMessage m = translate_ai_error(c.error);
        EXPECT_EQ(m.warning, c.warning) << c.error;
        EXPECT_EQ(m.title, c.title) << c.error;
    }
    // An error that fits no row is quoted to the user unchanged, capitals included.
    EXPECT_EQ(translate_ai_error("Coś Innego").message, "Komunikat systemu:\nCoś Innego");
    // The advice names a model that is still served.
    EXPECT_EQ(translate_ai_error("przekroczono limit prób").message.find("gemini-1.5"),
              std::string::npos);
}

TEST(ErrorTranslation, SettingsWindowRowsInOrder) {
    // These rows differ from the background ones: 429 is reported here as an empty account, not as
    // overload. A 404 wins over the word "Connection" in the same text, and API_KEY_INVALID gives
    // the 401 message even beside a 400. Port 14041 contains 404 and 4290 contains 429, yet the
    // result must be the connection message.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Error code: 401", "⛔ Błąd Autoryzacji (401)\nSprawdź klucz API."},
        {"400 API_KEY_INVALID", "⛔ Błąd Autoryzacji (401)\nSprawdź klucz API."},
        {"Error code: 429", "💸 Brak Środków (429)\nKonto dostawcy jest puste."},
        {"404 and Connection", "🔍 Nie znaleziono modelu (404)\nZła nazwa modelu lub URL."},
        {"Connection error: refused", "🔌 Błąd Połączenia\nSprawdź Base URL i internet."},
        {"Connection error: Failed to connect to 127.0.0.1 port 14041 after 4290 ms: refused",
         "🔌 Błąd Połączenia\nSprawdź Base URL i internet."},
        {"(404)", "🔍 Nie znaleziono modelu (404)\nZła nazwa modelu lub URL."},
        {"Inny", "❌ Błąd Techniczny:\nInny"},
        // The settings window's own time limit.
        {"Błąd Generowania (openai): " + std::string(http::DEADLINE_TEXT),
         "⏱️ Przekroczono czas oczekiwania\nSerwer nie odpowiedział na czas. Spróbuj "
         "ponownie "
         "później."},
    };
    for (const auto& [error, message] : cases) EXPECT_EQ(translate_settings_error(error), message);
}

TEST(TextUtil, StripAndPrefixFollowPython) {
    // C2 A0 is the no-break space and E2 80 A8 the line separator. Python's `str.strip` removes
    // both, which a strip limited to ASCII blanks would not.
    EXPECT_EQ(py_strip("\xC2\xA0 \t tekst \xE2\x80\xA8\n"), "tekst");
    EXPECT_EQ(py_strip("\xff "), "\xff");
    EXPECT_EQ(py_strip(" \xe2\x80"), "\xe2\x80");  // a truncated sequence is not white space
    // The length counts characters, not bytes: two letters here are four bytes. In the next line
    // the invalid byte counts as one character and is kept.
    EXPECT_EQ(utf8_prefix("żółć", 2), "żó");
    EXPECT_EQ(utf8_prefix("a\xffz", 2), "a\xff");
    // Polish capitals are lowered as well; an ASCII-only conversion would leave Ó, Ł and Ą as they
    // are.
    EXPECT_EQ(lower_pl("PRÓB ŁĄKA"), "prób łąka");
}

}  // namespace
}  // namespace kelvora::ai
