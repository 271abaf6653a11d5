// kelvora-calc as a subprocess: real standard input, output and exit status.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "core/record.h"

namespace kelvora {
namespace {

// Runs the kelvora-calc program through the shell and checks what a caller would see: the exit
// status, the JSON lines on standard output and the text on standard error. The fixture gives each
// test a scratch directory; its run method writes the input there, redirects all three streams to
// files beside it and reads the results back into this struct once the process has ended. Tests
// assert the number of lines before they index into them. The expected statuses are 0 when every
// line was answered, 1 when at least one line failed and 2 for a bad option.
struct ToolRun {
    int status;
    std::vector<std::string> lines;
    std::string stderr_text;
};

class CalcTool : public ::testing::Test {
  protected:
    std::filesystem::path dir;
    void SetUp() override {
        // The process id and test name together keep tests that run in parallel processes out of
        // each other's files.
        dir = std::filesystem::temp_directory_path() /
              ("kelvora-calc-test-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
    }
    // A failed ASSERT only returns from the test body, so the directory is removed then too.
    void TearDown() override { std::filesystem::remove_all(dir); }

    // Binary mode keeps "\r\n" and NUL bytes exactly as the test gave them. The temporary stream
    // is destroyed at the end of its statement, so the file is flushed and closed before a
    // subprocess opens it.
    std::filesystem::path write(const std::string& name, const std::string& content) {
        std::ofstream(dir / name, std::ios::binary) << content;
        return dir / name;
    }

    // The args text goes into the shell command as it is, so callers put single quotes around
    // paths themselves, and no path may contain a single quote.
    ToolRun run(const std::string& input, const std::string& args = "") {
        const auto in = write("in.jsonl", input);
        const auto out = dir / "out.jsonl";
        const auto err = dir / "err.txt";
        const std::string cmd = std::string("'") + KELVORA_CALC + "' " + args + " < '" +
                                in.string() + "' > '" + out.string() + "' 2> '" + err.string() +
                                "'";
        // This blocks until the shell has finished, so both output files are complete when they
        // are read below.
        const int raw = std::system(cmd.c_str());
        // The raw value is an encoded wait status, not the exit code. An abnormal end becomes -1,
        // which matches no status the tests expect.
        ToolRun r{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, {}, {}};
        std::ifstream o(out);
        // Only "\n" is stripped, so a blank output line would count as an entry and a stray "\r"
        // would stay in the text.
        for (std::string line; std::getline(o, line);) r.lines.push_back(line);
        std::ostringstream e;
        // With an empty error file this insertion sets the fail bit on e, but str() still returns
        // an empty string.
        e << std::ifstream(err).rdbuf();
        r.stderr_text = e.str();
        return r;
    }
};

TEST_F(CalcTool, OneAnswerPerLineAndStatusZeroWhenAllSucceed) {
    // Three input lines give two answers: the blank one is skipped, and the "\r" before the first
    // newline must not spoil the JSON.
    const ToolRun r =
        run("{\"record\": {\"wiek\": 62, \"plec\": \"K\", \"sbp\": 130, \"tc\": 180, \"hdl\": 50, "
            "\"cukrzyca\": true, \"age_of_onset\": 52, \"hba1c\": 6.9, \"egfr\": 78}}\r\n"
            "\n"
            "{\"record\": {\"wiek\": 60, \"rozpoznania_icd10\": \"I25\"}, \"flow\": \"copy\"}\n");
    EXPECT_EQ(r.status, 0) << r.stderr_text;
    ASSERT_EQ(r.lines.size(), 2u);
    const Json first = Json::parse(r.lines[0]);
    EXPECT_EQ(first["score"], 14.6);
    EXPECT_EQ(first["model_used"], "SCORE2-Diabetes");
    // The usual conversion gives the figure: (6.9 - 2.15) * 10.929 = 51.9 after rounding.
    EXPECT_EQ(first["notes"], Json::array({"Przeliczono HbA1c % → mmol/mol: 51.9"}));
    // Non-ASCII text is written as itself, not as \u escapes.
    EXPECT_NE(r.lines[0].find("Półpasiec"), std::string::npos);
    EXPECT_EQ(r.lines[0].find("\\u"), std::string::npos);
    EXPECT_EQ(Json::parse(r.lines[1])["category"], "Brak");
}

TEST_F(CalcTool, BadLinesAnswerWithAnErrorAndTheRestGoOn) {
    const ToolRun r =
        run("to nie jest JSON\n"
            "{\"record\": {}}\n"
            "{\"record\": {\"wiek\": 45, \"sbp\": 120, \"tc\": 190, \"hdl\": 60}}");  // no final
                                                                                      // newline
    EXPECT_EQ(r.status, 1);
    ASSERT_EQ(r.lines.size(), 3u);
    // Comparing whole objects also proves that an error answer holds no other key.
    EXPECT_EQ(Json::parse(r.lines[0]),
              Json({{"error", "Wiersz nie jest poprawnym obiektem JSON."}}));
    EXPECT_EQ(Json::parse(r.lines[1]), Json({{"error", "Brak wieku do obliczenia SCORE2."}}));
    EXPECT_EQ(Json::parse(r.lines[2])["score"], 1.4);
}

TEST_F(CalcTool, InterviewIsReadInContext) {
    // An ordinary record: SCORE2 is due unless the interview names the patient's own disease.
    const std::string record =
        R"("record": {"wiek": 58, "plec": "M", "sbp": 140, "tc": 220, "hdl": 45})";
    const struct {
        const char* interview;
        bool cvd;
        bool family_cvd;
        // A null reason marks the rows where the score is still computed, and it picks the branch
        // of checks below.
        const char* reason;
    } cases[] = {
        {"Neguje zawał serca i udar mózgu.", false, false, nullptr},
        {"Bez zawału w wywiadzie.", false, false, nullptr},
        {"Ojciec zawał serca w wieku 50 lat.", false, true, nullptr},
        {"Wywiad rodzinny: ojciec – zawał w 55 r.ż. St. po zawale serca 2015.", true, true,
         "WTÓRNA PREWENCJA (Wywiad lekarski (NLP): 'st. po zawale serca')"},
    };
    // The interview text is pasted into the JSON unescaped, so the cases must not contain quotes,
    // backslashes or line breaks.
    std::string input;
    for (const auto& c : cases)
        input += "{" + record + R"(, "interview": ")" + c.interview + "\"}\n";
    const ToolRun r = run(input);
    EXPECT_EQ(r.status, 0) << r.stderr_text;
    ASSERT_EQ(r.lines.size(), std::size(cases));
    // Answers carry no identifier here; line i belongs to case i because output follows input
    // order.
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Json out = Json::parse(r.lines[i]);
        const auto& c = cases[i];
        EXPECT_EQ(out["criteria"]["is_cvd"], c.cvd) << c.interview;
        EXPECT_EQ(out["criteria"]["is_family_cvd_risk"], c.family_cvd) << c.interview;
        if (c.reason) {
            // The quoted phrase is lower case although the input says "St. po zawale serca 2015",
            // and it stops before the year.
            EXPECT_EQ(out["reason"], c.reason) << c.interview;
            EXPECT_EQ(out["risk"], "bardzo wysokie") << c.interview;
        } else {
            EXPECT_EQ(out["model_used"], "SCORE2") << c.interview;
            EXPECT_GT(out["score"].get<double>(), 0.0) << c.interview;
            EXPECT_NE(out["risk"], "bardzo wysokie") << c.interview;
        }
    }
}

TEST_F(CalcTool, EmptyInputIsSuccess) {
    const ToolRun r = run("");
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.lines.empty());
}

TEST_F(CalcTool, IcdMapOptionTranslatesDiagnoses) {
    const auto map = write("icd_map.json", R"({"I10": "Nadciśnienie tętnicze"})");
    // The diagnosis is written "i10" while the map key is "I10", so the match must not depend on
    // case.
    const ToolRun r = run("{\"record\": {\"wiek\": 50, \"rozpoznania_icd10\": \"i10\"}}\n",
                          "--icd-map '" + map.string() + "'");
    EXPECT_EQ(r.status, 0);
    ASSERT_EQ(r.lines.size(), 1u);
    EXPECT_NE(Json::parse(r.lines[0])["block_c"].get<std::string>().find(
                  "uwagi:Rozpoznania ICD-10: I10 (Nadciśnienie tętnicze). "),
              std::string::npos);
    // The load report goes to stderr so standard output stays pure JSON lines.
    EXPECT_NE(r.stderr_text.find("Pomyślnie wczytano 1 kodów ICD-10."), std::string::npos);
}

TEST_F(CalcTool, UnreadableIcdMapIsReportedAndIgnored) {
    // A lone brace is truncated JSON, so parsing the map fails. That is reported on standard error
    // but leaves the status at 0, as the record itself is still answered.
    const auto map = write("bad.json", "{");
    const ToolRun r = run("{\"record\": {\"wiek\": 50}}\n", "--icd-map '" + map.string() + "'");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.lines.size(), 1u);
    EXPECT_NE(r.stderr_text.find("Nie wczytano mapy ICD-10"), std::string::npos);
}

TEST_F(CalcTool, UnknownOptionIsAUsageError) {
    const ToolRun r = run("", "--bogus");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.stderr_text.find("Nieznana opcja: --bogus"), std::string::npos);
    EXPECT_TRUE(r.lines.empty());
}

TEST_F(CalcTool, InvalidUtf8AndNulBytesAreRejectedPerLine) {
    const ToolRun r =
        run(std::string("{\"record\": {\"wiek\": 50, \"x\": \"\xc5\"}}\n") +
            std::string("{\"record\"\0: 1}\n", 15) + "{\"record\": {\"wiek\": 50}}\n");
    EXPECT_EQ(r.status, 1);
    ASSERT_EQ(r.lines.size(), 3u);
    EXPECT_TRUE(Json::parse(r.lines[0]).contains("error"));
    EXPECT_TRUE(Json::parse(r.lines[1]).contains("error"));
    EXPECT_FALSE(Json::parse(r.lines[2]).contains("error"));
}

TEST_F(CalcTool, OverlongLineIsRefusedAndReadingGoesOn) {
    // 17 * 1024 * 1024 is 17,825,792 bytes, above the 16 MB limit. The JSON is otherwise valid, so
    // length is the only ground for refusing it.
    const std::string huge = "{\"record\": {\"wiek\": 50}, \"interview\": \"" +
                             std::string(17u * 1024 * 1024, 'a') + "\"}\n";
    const ToolRun r = run(huge + "{\"record\": {\"wiek\": 50}}\n");
    EXPECT_EQ(r.status, 1);
    // Exactly two answers show that the rest of the long line was discarded, not read as further
    // records.
    ASSERT_EQ(r.lines.size(), 2u);
    EXPECT_EQ(Json::parse(r.lines[0]), Json({{"error", "Wiersz jest za długi (limit 16 MB)."}}));
    EXPECT_FALSE(Json::parse(r.lines[1]).contains("error"));
}

TEST_F(CalcTool, EveryRecordNeedsAnAge) {
    // Also an excluded patient, whose report flow would not compute SCORE2.
    const ToolRun r =
        run("{\"record\": {\"rozpoznania_icd10\": \"I25\"}}\n"
            "{\"record\": {\"wiek\": \"\", \"sbp\": 120}}\n");
    // An empty string for the age counts as missing, just like an absent key.
    EXPECT_EQ(r.status, 1);
    ASSERT_EQ(r.lines.size(), 2u);
    for (const auto& line : r.lines)
        EXPECT_EQ(Json::parse(line), Json({{"error", "Brak wieku do obliczenia SCORE2."}}));
}

TEST_F(CalcTool, IpzFormOptionWritesOneFilledFormPerSuccessfulLine) {
    const auto forms = dir / "forms";
    // The folder has to exist before the run; the test after this one covers a missing folder.
    std::filesystem::create_directories(forms);
    const ToolRun r =
        run("{\"record\": {\"wiek\": 55, \"plec\": \"K\", \"sbp\": 150, \"tc\": 220, "
            "\"hdl\": 45}, \"doctor\": {\"title\": \"lek.\", \"name\": \"Anna\", "
            "\"surname\": \"Żak\", \"npwz\": \"1234567\"}, \"patient\": {\"name\": \"Łucja\", "
            "\"surname\": \"O'Brien <x>\", \"pesel\": \"12345678901\"}}\n"
            "{\"record\": {}}\n",
            "--ipz-form '" + forms.string() + "'");
    EXPECT_EQ(r.status, 1);  // the second line has no age
    ASSERT_EQ(r.lines.size(), 2u);
    const Json first = Json::parse(r.lines[0]);
    ASSERT_TRUE(first.contains("ipz_form")) << r.lines[0];
    const std::filesystem::path form = first["ipz_form"].get<std::string>();
    // Both sides are made canonical so that a symbolic link in the temporary path cannot make
    // equal folders differ.
    EXPECT_EQ(std::filesystem::canonical(form.parent_path()), std::filesystem::canonical(forms));
    std::ifstream in(form, std::ios::binary);
    // The extra parentheses stop this from being parsed as a function declaration. In the first
    // search below, the literal is split after \xAF because the "a" that follows is a hex digit
    // and would be taken into the escape.
    const std::string page((std::istreambuf_iterator<char>(in)), {});
    // Windows-1250: "Ż" is 0xAF, "Ł" is 0xA3; names are escaped, never markup.
    EXPECT_NE(page.find("\xAF"
                        "ak"),
              std::string::npos);
    EXPECT_NE(page.find("\xA3"
                        "ucja"),
              std::string::npos);
    EXPECT_NE(page.find("&lt;x&gt;"), std::string::npos);
    EXPECT_EQ(page.find("<x>"), std::string::npos);
    // A line that fails gets no form path.
    EXPECT_FALSE(Json::parse(r.lines[1]).contains("ipz_form"));
}

TEST_F(CalcTool, IpzFormIntoAMissingFolderIsALineError) {
    const ToolRun r =
        run("{\"record\": {\"wiek\": 50}}\n", "--ipz-form '" + (dir / "nie-ma").string() + "'");
    EXPECT_EQ(r.status, 1);
    ASSERT_EQ(r.lines.size(), 1u);
    const Json line = Json::parse(r.lines[0]);
    // rfind with position 0 tests for a prefix, leaving the rest of the message free to vary.
    EXPECT_EQ(line["error"].get<std::string>().rfind("Nie zapisano formularza IPZ: ", 0), 0u);
    EXPECT_TRUE(line.contains("block_c"));  // the computed result is still reported
}

}  // namespace
}  // namespace kelvora
