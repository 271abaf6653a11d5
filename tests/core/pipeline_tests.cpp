// The local part of the report flow and of the block C copy action, and kelvora-calc's lines.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/local_pipeline.h"

namespace kelvora {
namespace {

// Runs the local part of the report and copy flows on small JSON records and checks the resulting
// JSON and the "key:value" fields of block C. The LocalPipeline tests go through
// run_local_pipeline in one call, while the fixture tests also split it into compute_local_results
// followed by build_report_payload or block_c_for. That fixture loads an ICD map file before each
// test, because translation reads a map shared by the whole process. The CalcLine tests pass raw
// text to process_calc_line and expect either an object holding just an error or a full result
// with block_c.
Record rec(const char* json) { return Json::parse(json); }

// Matches a whole field, not a substring: bars are added at both ends so the first and last fields
// can match too. In "a:1|b:2" the part "b:2" is sought as "|b:2|". A part such as "score:"
// therefore matches only when that field is empty.
bool has_part(const std::string& block_c, const std::string& part) {
    return ("|" + block_c + "|").find("|" + part + "|") != std::string::npos;
}

// An I25 code excludes the patient from scoring. The JSON then holds a score of 0.0, but the score
// field in block C stays empty, so a reader of the block doesn't see a zero risk.
TEST(LocalPipeline, ExcludedPatientInEachFlow) {
    const Record r = rec(R"({"wiek": 60, "rozpoznania_icd10": "I25"})");
    const Json report = run_local_pipeline(r, "", Flow::report);
    EXPECT_TRUE(report["excluded"].get<bool>());
    EXPECT_EQ(report["score"], 0.0);
    EXPECT_EQ(report["category"], "Brak (Wtórna)");
    EXPECT_EQ(report["model_used"], "SCORE2");
    EXPECT_EQ(report["risk"], "bardzo wysokie");
    EXPECT_EQ(report["reason"], "WTÓRNA PREWENCJA (ICD-10)");
    const std::string c = report["block_c"];
    for (const char* part : {"score:", "ryzyko2:Brak (Wtórna)", "ryzyko3:bardzo wysokie",
                             "check8:true", "check21:false", "ryzyko1:"})
        EXPECT_TRUE(has_part(c, part)) << part;

    // The same record in the copy flow gives the bare category "Brak"; only the report flow adds
    // "(Wtórna)".
    const Json copy = run_local_pipeline(r, "", Flow::copy);
    EXPECT_EQ(copy["category"], "Brak");
    EXPECT_TRUE(has_part(copy["block_c"], "ryzyko2:Brak"));
}

// The text "25" is read as a number, and an eGFR of 25 excludes the patient before scoring asks
// for an age.
TEST(LocalPipeline, ExcludedPatientNeedsNoAge) {
    const Json out = run_local_pipeline(rec(R"({"egfr": "25"})"), "", Flow::report);
    EXPECT_EQ(out["reason"], "PChN G4-G5");
    // Nothing excludes this patient, so scoring is reached and the missing age throws.
    // process_calc_line is stricter: it asks for an age even when the patient is excluded.
    EXPECT_THROW((void)run_local_pipeline(rec("{}"), "tylko wywiad", Flow::report),
                 std::invalid_argument);
}

TEST(LocalPipeline, WomanFromThePanel) {
    const Record r = rec(R"({"wiek": "55", "plec": "K", "sbp": "130", "tc": "200", "hdl": "55",
                             "rozpoznania_icd10": "", "palenie": false, "cukrzyca": false})");
    const Json out = run_local_pipeline(r, "", Flow::report);
    EXPECT_EQ(out["model_used"], "SCORE2");
    EXPECT_GT(out["score"].get<double>(), 0.0);
    const std::string c = out["block_c"];
    for (const char* part : {"check18:false", "check31:true", "termin1:Wg kalendarza (Cytologia)"})
        EXPECT_TRUE(has_part(c, part)) << part;
    // The block must show the same digits as the JSON number, followed by " %", so the expected
    // text is built from the score's own dump.
    EXPECT_NE(c.find("|score:" + out["score"].dump() + " %|"), std::string::npos) << c;
}

TEST(LocalPipeline, QuestionnaireSmokerIsScoredAsSmoker) {
    Record r = rec(R"({"wiek": 52, "plec": "M", "sbp": 140, "tc": 243, "hdl": 54})");
    EXPECT_EQ(run_local_pipeline(r, "", Flow::report)["score"], 5.0);
    // The questionnaire flag is the only change between the two runs, so the rise from 5.0 to 9.7
    // comes from smoking alone.
    r["kbz_styl_papierosy"] = true;
    const Json out = run_local_pipeline(r, "", Flow::report);
    EXPECT_EQ(out["score"], 9.7);
    EXPECT_TRUE(has_part(out["block_c"], "check1:true"));
}

// Without tc and hdl there is no score. The explanation takes the place of the category and goes
// on into ryzyko2, while the score field stays empty.
TEST(LocalPipeline, MissingLabValuesTravelAsText) {
    const Json out = run_local_pipeline(rec(R"({"wiek": 50, "sbp": 130})"), "", Flow::report);
    EXPECT_EQ(out["category"], "Brak danych lab.");
    EXPECT_EQ(out["model_used"], "SCORE2 (Niedostępny)");
    EXPECT_TRUE(has_part(out["block_c"], "ryzyko2:Brak danych lab."));
    EXPECT_TRUE(has_part(out["block_c"], "score:"));
}

// The quoted phrase comes back as 'po zawale' although the interview has it in capitals. The
// second text ends in Ł, which lower-casing limited to ASCII would leave unchanged.
TEST(LocalPipeline, InterviewIsTrimmedAndLowerCased) {
    const Json out = run_local_pipeline(rec(R"({"wiek": 60})"), "  Pacjent po ZAWALE, STENT 2019 ",
                                        Flow::report);
    EXPECT_TRUE(out["excluded"].get<bool>());
    EXPECT_EQ(out["criteria"]["failsafe_reason"], "Wywiad lekarski (NLP): 'po zawale'");
    EXPECT_EQ(run_local_pipeline(rec(R"({"wiek": 60})"), "Ojciec ZAWAŁ",
                                 Flow::copy)["criteria"]["is_family_cvd_risk"],
              true);
}

TEST(LocalPipeline, EpicrisisMarkersAreRemovedOnlyInTheReportFlow) {
    const Record r = rec(R"({"wiek": 45, "sbp": 120, "tc": 190, "hdl": 60})");
    // Three lines, the outer two being markers. The report flow keeps just the middle line; the
    // copy flow keeps all three and joins them with "; ", since a field of the block is one line.
    const char* b = "START KOPIOWANIA EPIKRYZY\nKontrola za rok.\nKONIEC KOPIOWANIA EPIKRYZY";
    EXPECT_TRUE(
        has_part(run_local_pipeline(r, "", Flow::report, b)["block_c"], "uwagi:Kontrola za rok."));
    EXPECT_TRUE(
        has_part(run_local_pipeline(r, "", Flow::copy, b)["block_c"],
                 "uwagi:START KOPIOWANIA EPIKRYZY; Kontrola za rok.; KONIEC KOPIOWANIA EPIKRYZY"));
}

// The keys are compared in order, so moving one in the output fails here. Age 35 lies below the
// engine's range of 40–89, which gives the single note.
TEST(LocalPipeline, OutputKeysAndEngineNotes) {
    const Json out = run_local_pipeline(rec(R"({"wiek": 35, "sbp": 120, "tc": 190, "hdl": 60})"),
                                        "", Flow::report);
    std::vector<std::string> keys;
    for (const auto& [k, v] : out.items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"criteria", "excluded", "score", "category",
                                              "model_used", "risk", "reason", "lpa_risk",
                                              "vaccinations", "block_c", "notes"}));
    EXPECT_EQ(out["notes"], Json::array({"Wiek poza zakresem 40–89: 35"}));
    ASSERT_EQ(out["vaccinations"].size(), 12u);
    EXPECT_EQ(out["vaccinations"][0], Json::array({"szczepienie1", "Grypa"}));
}

class WithIcdMap : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id and the object's address keep test processes running side by side from
        // sharing a file.
        path = std::filesystem::temp_directory_path() /
               ("kelvora-pipeline-icd-" + std::to_string(::getpid()) + "-" +
                std::to_string(reinterpret_cast<std::uintptr_t>(this)) + ".json");
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before load_icd_map opens the file.
        std::ofstream(path)
            << R"({"I10": "Nadciśnienie", "I25": "Przewlekła choroba niedokrwienna serca"})";
        std::ostringstream console;
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs against a
        // map that failed to load.
        ASSERT_TRUE(load_icd_map(path, console));
    }
    void TearDown() override { std::filesystem::remove(path); }
    std::filesystem::path path;
};

// Translation rewrites the diagnosis text for people to read, so the original goes into
// "_raw_icd_for_logic" for the clinical criteria. Here i10 is known and becomes "I10
// (Nadciśnienie)", while x99 is unknown and keeps its lower case.
TEST_F(WithIcdMap, ReportFlowTranslatesAndKeepsTheRawText) {
    const Record r =
        rec(R"({"wiek": 60, "rozpoznania_icd10": "i10, x99", "extra": {"b": 1, "a": 2}})");
    const LocalResults res = compute_local_results(r, "", Flow::report);
    EXPECT_EQ(res.record["rozpoznania_icd10"], "I10 (Nadciśnienie), x99");
    EXPECT_EQ(res.record["_raw_icd_for_logic"], "i10, x99");
    EXPECT_EQ(res.record["extra"].dump(), R"({"b":1,"a":2})");
    EXPECT_EQ(r["rozpoznania_icd10"], "i10, x99");  // the caller's record is untouched

    const Json payload = build_report_payload(res, "  Wywiad  ");
    std::vector<std::string> keys;
    for (const auto& [k, v] : payload.items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"zweryfikowane_dane", "kryteria_kliniczne_ssot",
                                              "wyliczony_score", "wyliczone_ryzyko",
                                              "wyliczona_podstawa_ryzyka", "kbz_wywiad"}));
    EXPECT_EQ(payload["kbz_wywiad"], "Wywiad");
    EXPECT_TRUE(
        has_part(block_c_for(res, ""), "uwagi:Rozpoznania ICD-10: I10 (Nadciśnienie), x99. "));
}

// The record keeps "i25" in both keys, and the name appears only in the remarks of block C. The
// exclusion still works, since the raw code is matched whatever its case.
TEST_F(WithIcdMap, CopyFlowTranslatesOnlyInTheRemarks) {
    const Record r = rec(R"({"wiek": 60, "rozpoznania_icd10": "i25"})");
    const LocalResults res = compute_local_results(r, "", Flow::copy);
    EXPECT_EQ(res.record["rozpoznania_icd10"], "i25");
    EXPECT_EQ(res.record["_raw_icd_for_logic"], "i25");
    EXPECT_TRUE(res.excluded);
    EXPECT_TRUE(
        has_part(block_c_for(res, ""),
                 "uwagi:Rozpoznania ICD-10: I25 (Przewlekła choroba niedokrwienna serca). "));
}

// Each worker writes only its own element of results, whose size is fixed before the first thread
// starts, so no lock is needed. The index is captured by value because the loop goes on changing
// it.
TEST_F(WithIcdMap, ConcurrentPipelinesOnlyReadSharedState) {
    std::vector<std::thread> workers;
    std::vector<std::string> results(4);
    for (std::size_t i = 0; i < results.size(); ++i)
        workers.emplace_back([&results, i] {
            const Record r =
                Json::parse(R"({"wiek": 62, "plec": "K", "sbp": 130, "tc": 180, "hdl": 50,
                                             "rozpoznania_icd10": "I10", "cukrzyca": true})");
            results[i] = run_local_pipeline(r, "wywiad", Flow::report)["block_c"];
        });
    for (auto& w : workers) w.join();
    for (const auto& r : results) EXPECT_EQ(r, results[0]);
}

// The table covers the checks on a line: valid JSON in valid UTF-8, an object at the top, an
// object as the record, the field types and an age of at least one year. A null interview or flow
// is accepted like an absent one.
TEST(CalcLine, RequestsAndTheirErrors) {
    const struct {
        const char* line;
        const char* error;  // nullptr: success
    } cases[] = {
        {R"({"record": {"wiek": 45, "sbp": 120, "tc": 190, "hdl": 60}})", nullptr},
        {R"({"record": {"wiek": 45}, "interview": "x", "flow": "copy", "epicrisis": "b"})",
         nullptr},
        {R"({"record": {"wiek": 45}, "interview": null, "flow": null})", nullptr},
        {R"({"record": {"rozpoznania_icd10": "I25"}, "flow": "copy"})",
         "Brak wieku do obliczenia SCORE2."},
        {R"({"record": {"wiek": 70, "rozpoznania_icd10": "I25"}, "flow": "copy"})", nullptr},
        {"", "Wiersz nie jest poprawnym obiektem JSON."},
        {"nie json", "Wiersz nie jest poprawnym obiektem JSON."},
        {"[1, 2]", "Wiersz nie jest poprawnym obiektem JSON."},
        {"{\"record\": {\"wiek\": \"\xff\"}}", "Wiersz nie jest poprawnym obiektem JSON."},
        {R"({"record": {"wiek": 45}} trailing)", "Wiersz nie jest poprawnym obiektem JSON."},
        {R"({"interview": "x"})", "Brak rekordu: pole \"record\" musi być obiektem JSON."},
        {R"({"record": "wiek 45"})", "Brak rekordu: pole \"record\" musi być obiektem JSON."},
        {R"({"record": {}})", "Brak wieku do obliczenia SCORE2."},
        {R"({"record": {"wiek": "abc"}})", "Brak wieku do obliczenia SCORE2."},
        // Under a year reads as no age, as in the SCORE2 adapter, also for an excluded patient.
        {R"({"record": {"wiek": 0.4, "rozpoznania_icd10": "I25"}})",
         "Brak wieku do obliczenia SCORE2."},
        {R"({"record": {"wiek": "0", "egfr": 25}, "flow": "copy"})",
         "Brak wieku do obliczenia SCORE2."},
        {R"({"record": {"wiek": 45}, "interview": 5})", "Pole \"interview\" musi być tekstem."},
        {R"({"record": {"wiek": 45}, "epicrisis": []})", "Pole \"epicrisis\" musi być tekstem."},
        {R"({"record": {"wiek": 45}, "flow": 1})",
         "Pole \"flow\" musi być tekstem: \"report\" albo \"copy\"."},
        {R"({"record": {"wiek": 45}, "flow": "ipz"})",
         "Nieznany przebieg \"ipz\": dozwolone \"report\" albo \"copy\"."},
    };
    for (const auto& c : cases) {
        const Json out = process_calc_line(c.line);
        if (c.error) {
            // The whole object is compared, so an error reply may hold no other key.
            EXPECT_EQ(out, Json({{"error", c.error}})) << c.line;
        } else {
            EXPECT_FALSE(out.contains("error")) << c.line << " -> " << out.dump();
            EXPECT_TRUE(out.contains("block_c")) << c.line;
        }
    }
}

// 100 000 levels must get their own message, different from the one for broken JSON.
TEST(CalcLine, DeeplyNestedOrHugeInputDoesNotCrash) {
    const std::string deep =
        "{\"record\": {\"x\": " + std::string(100000, '[') + std::string(100000, ']') + "}}";
    EXPECT_EQ(process_calc_line(deep),
              Json({{"error", "Wiersz ma zbyt głęboko zagnieżdżony JSON."}}));
    // This line is seven levels deep and must still be accepted.
    const std::string nested = R"({"record": {"wiek": 50, "x": [[[{"a": [1]}]]]}})";
    EXPECT_FALSE(process_calc_line(nested).contains("error"));
    const std::string big =
        "{\"record\": {\"wiek\": 50}, \"interview\": \"" + std::string(2'000'000, 'a') + "\"}";
    EXPECT_FALSE(process_calc_line(big).contains("error"));
}

// A 1 MB line of 100 000 keys took 14 s: each key was looked up by a linear search.
TEST(CalcLine, RecordWithManyKeysIsReadWhole) {
    // The record is left open here so the loop can append keys; the closing text repeats "wiek" as
    // 62 after the first 50. The reply must equal that of a two-key record with age 62, so the
    // extra keys must not affect it either.
    std::string line = R"({"record": {"wiek": 50, "plec": "M")";
    for (int i = 0; i < 200'000; ++i)
        line += ", \"k" + std::to_string(i) + "\": " + std::to_string(i);
    line += R"(, "wiek": 62}, "flow": "copy"})";
    const Json out = process_calc_line(line);
    ASSERT_FALSE(out.contains("error")) << out.dump();
    // The repeated key's last value counts, as in the plain reading.
    EXPECT_EQ(out, process_calc_line(R"({"record": {"wiek": 62, "plec": "M"}, "flow": "copy"})"));
}

}  // namespace
}  // namespace kelvora
