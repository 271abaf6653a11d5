// SCORE2, SCORE2-OP and SCORE2-Diabetes: figures, model choice, validation notes and units.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/score2_engine.h"

namespace kelvora::score2_engine {
namespace {

// Sets only what the models for people without diabetes need; the remaining fields keep the
// defaults of Inputs until diabetic() or a test fills them.
Inputs person(std::string sex, int age, double sbp, double tc, double hdl, bool smoker) {
    Inputs in;
    in.sex = std::move(sex);
    in.age = age;
    in.sbp = sbp;
    in.tc_mgdl = tc;
    in.hdl_mgdl = hdl;
    in.smoker = smoker;
    return in;
}

// Works on its own copy, so it can wrap a person() call directly. An argument of {} leaves that
// value missing. The two HbA1c values have the same type and stand side by side, mmol/mol first,
// so a swap would compile without complaint.
Inputs diabetic(Inputs in, std::optional<int> dx, std::optional<double> mmol,
                std::optional<double> percent, std::optional<double> egfr) {
    in.has_diabetes = true;
    in.age_at_dx = dx;
    in.hba1c_mmol = mmol;
    in.hba1c_percent = percent;
    in.egfr = egfr;
    return in;
}

// From 70 on, diabetes raises the risk inside SCORE2-OP instead of selecting another model: the
// same 75-year-old smoker has 27.0 without it and 38.9 with it. K and F both mean a woman, and
// case does not matter.
TEST(Score2Engine, PublishedFiguresForEachModel) {
    const struct {
        const char* name;
        Inputs in;
        // A percentage cut to one decimal, not a fraction.
        double score;
        const char* category;
        const char* model;
    } cases[] = {
        {"man 45", person("M", 45, 120, 190, 60, false), 1.4, "niskie", "SCORE2"},
        {"man 52 smoker", person("M", 52, 140, 243, 54, true), 9.7, "wysokie", "SCORE2"},
        {"man 60 smoker", person("M", 60, 150, 250, 45, true), 18.0, "bardzo wysokie", "SCORE2"},
        {"woman K 45", person("K", 45, 125, 200, 55, false), 1.2, "niskie", "SCORE2"},
        {"lower-case sex", person("k", 45, 125, 200, 55, false), 1.2, "niskie", "SCORE2"},
        {"man 75 smoker", person("M", 75, 140, 200, 50, true), 27.0, "bardzo wysokie", "SCORE2-OP"},
        {"man 75 smoker diabetic", diabetic(person("M", 75, 140, 200, 50, true), {}, {}, {}, {}),
         38.9, "bardzo wysokie", "SCORE2-OP"},
        // The published mean linear predictors; three-place values would give 16.2, 10.7, 35.4.
        {"OP man 70", person("M", 70, 140, 200, 40, false), 16.3, "bardzo wysokie", "SCORE2-OP"},
        {"OP man 72", person("M", 72, 120, 160, 60, false), 10.8, "wysokie", "SCORE2-OP"},
        {"OP woman 70 smoker diabetic",
         diabetic(person("F", 70, 120, 240, 50, true), {}, {}, {}, {}), 35.5, "bardzo wysokie",
         "SCORE2-OP"},
        {"SD woman 62", diabetic(person("K", 62, 130, 180, 50, false), 52, {}, 6.9, 78), 14.6,
         "bardzo wysokie", "SCORE2-Diabetes"},
        {"SD woman 50 smoker", diabetic(person("K", 50, 150, 240, 60, true), 45, 70, {}, 60), 24.7,
         "bardzo wysokie", "SCORE2-Diabetes"},
        {"SD man 55 smoker", diabetic(person("M", 55, 140, 220, 45, true), 48, 60, {}, 85), 20.6,
         "bardzo wysokie", "SCORE2-Diabetes"},
        {"SD defaults", diabetic(person("F", 60, 130, 200, 50, false), {}, {}, {}, {}), 10.1,
         "bardzo wysokie", "SCORE2-Diabetes"},
    };
    // Taken by value because calculate_score may write repaired HbA1c values into the Inputs it
    // receives, and the table should stay as written.
    for (auto c : cases) {
        // Non-strict mode is needed for the "SD defaults" row, whose missing diabetes data would
        // otherwise end in an error.
        const Json r = calculate_score(c.in, {.strict = false});
        // Stops here on an error, since such a result has no score or category to read; the dump
        // shows the message.
        ASSERT_FALSE(r.contains("error")) << c.name << r.dump();
        EXPECT_DOUBLE_EQ(r["score"].get<double>(), c.score) << c.name;
        EXPECT_EQ(r["category"], c.category) << c.name;
        EXPECT_EQ(r["model_used"], c.model) << c.name;
    }
}

// Guards the layout that callers and serialised output see, including the order of the keys. The
// notes entry stays present as an empty array when there is nothing to report.
TEST(Score2Engine, ResultMapShape) {
    const Json r = calculate_score(person("M", 45, 120, 190, 60, false), {.strict = false});
    std::vector<std::string> keys;
    for (const auto& [k, v] : r.items()) keys.push_back(k);
    EXPECT_EQ(keys,
              (std::vector<std::string>{"score", "category", "model_used", "ldl_goal", "notes"}));
    EXPECT_EQ(r["ldl_goal"], "LDL < 100 mg/dL (2.6 mmol/L)");
    EXPECT_EQ(r["notes"], Json::array());
}

// The switch lies between 69 and 70. At 69 diabetes selects its own model, while at 70 age decides
// and the flag no longer changes the model.
TEST(Score2Engine, ModelChoiceAtTheAgeBoundaries) {
    const struct {
        int age;
        bool diabetes;
        const char* model;
    } cases[] = {
        {69, false, "SCORE2"},
        {69, true, "SCORE2-Diabetes"},
        {70, false, "SCORE2-OP"},
        {70, true, "SCORE2-OP"},
    };
    for (const auto& c : cases) {
        Inputs in = person("M", c.age, 140, 200, 50, false);
        // Only the flag is set, with no onset age, HbA1c or eGFR, so the choice of model does not
        // depend on those values being present.
        in.has_diabetes = c.diabetes;
        EXPECT_EQ(calculate_score(in, {.strict = false})["model_used"], c.model) << c.age;
    }
}

// Out-of-range values are reported but still scored, so even a person of 35 gets a result. Missing
// diabetes values share one note instead of producing one each.
TEST(Score2Engine, ValidationNotesInNonStrictMode) {
    const struct {
        const char* name;
        // HbA1c in the wrong field is recognised by its size. 53 given as percent is taken as
        // mmol/mol, and (53 + 23.5) / 10.93 gives 7.0 %; 7.5 given as mmol/mol is taken as
        // percent, and 10.93 * 7.5 - 23.5 gives 58.5.
        Inputs in;
        // Listed in the order the checks run and compared as a whole, so an extra, missing or
        // moved note fails. The last row expects none: at 70 the diabetes values are not used, and
        // their absence is not reported.
        std::vector<std::string> notes;
    } cases[] = {
        {"ranges",
         person("M", 35, 230, 650, 5, false),
         {"Wiek poza zakresem 40–89: 35", "SBP poza typowym zakresem 80–220 mmHg: 230.0",
          "TC poza typowym zakresem 40–600 mg/dL: 650.0",
          "HDL poza typowym zakresem 10–150 mg/dL: 5.0"}},
        {"percent to mmol",
         diabetic(person("K", 62, 130, 180, 50, false), 52, {}, 6.9, 78),
         {"Przeliczono HbA1c % → mmol/mol: 51.9"}},
        {"mmol/mol entered as percent",
         diabetic(person("M", 55, 130, 200, 50, false), 50, {}, 53, 80),
         {"HbA1c rozpoznano jako mmol/mol i przeliczono na %: 7.0%"}},
        {"percent entered as mmol/mol",
         diabetic(person("M", 55, 130, 200, 50, false), 50, 7.5, {}, 80),
         {"HbA1c rozpoznano jako %, przeliczono na mmol/mol: 58.5"}},
        // Below about 3.98 % the first repair yields < 20 mmol/mol and the second fires too.
        {"converted twice",
         diabetic(person("M", 55, 130, 200, 50, false), 50, {}, 3.0, 80),
         {"Przeliczono HbA1c % → mmol/mol: 9.3",
          "HbA1c rozpoznano jako %, przeliczono na mmol/mol: 78.0"}},
        {"all diabetes data missing",
         diabetic(person("M", 55, 130, 200, 50, false), {}, {}, {}, {}),
         {"Brak danych dla SCORE2-Diabetes: wiek rozpoznania cukrzycy, HbA1c (mmol/mol lub %), "
          "eGFR (mL/min/1.73m²)"}},
        {"diabetes ranges",
         diabetic(person("M", 55, 130, 200, 50, false), 60, 150, {}, 5),
         {"Wiek rozpoznania DM poza zakresem 10–55: 60",
          "HbA1c (mmol/mol) poza zakresem 20–140: 150.0",
          "eGFR poza zakresem 10–200 mL/min/1.73m²: 5.0"}},
        {"no diabetes checks at 70",
         diabetic(person("M", 70, 130, 200, 50, false), {}, {}, {}, {}),
         {}},
    };
    for (auto c : cases) {
        const Json r = calculate_score(c.in, {.strict = false});
        ASSERT_FALSE(r.contains("error")) << c.name;
        EXPECT_EQ(r["notes"].get<std::vector<std::string>>(), c.notes) << c.name;
    }
}

// The repair changes the caller's Inputs, so later reads of the same object see the converted
// value.
TEST(Score2Engine, RepairedHbA1cIsWrittenBackAndUsed) {
    // A named object is needed here, because the test looks at it after the call.
    Inputs in = diabetic(person("K", 62, 130, 180, 50, false), 52, {}, 6.9, 78);
    (void)calculate_score(in, {.strict = false});
    ASSERT_TRUE(in.hba1c_mmol.has_value());
    // 10.93 * 6.9 - 23.5 = 51.917. The stored value keeps its decimals; only the note shows 51.9.
    EXPECT_NEAR(*in.hba1c_mmol, 51.917, 1e-9);
    EXPECT_DOUBLE_EQ(*in.hba1c_percent, 6.9);

    // 53 % is read as 53 mmol/mol: the same risk as giving 53 mmol/mol directly.
    Inputs as_percent = diabetic(person("M", 55, 130, 200, 50, false), 50, {}, 53, 80);
    Inputs as_mmol = diabetic(person("M", 55, 130, 200, 50, false), 50, 53, {}, 80);
    const Json a = calculate_score(as_percent, {.strict = false});
    EXPECT_EQ(a["score"], calculate_score(as_mmol, {.strict = false})["score"]);
    // An exact comparison works because 53 is moved to the other field as it is, not worked back
    // from the rounded 7.0 %.
    EXPECT_EQ(*as_percent.hba1c_mmol, 53.0);
}

// Strict is the default when no options are given. The pressure of 230 is out of range too, but
// only the age is reported, because checking ends at the first failure.
TEST(Score2Engine, StrictModeStopsAtTheFirstFailure) {
    const Json r = calculate_score(person("M", 35, 230, 190, 60, false));
    EXPECT_EQ(r, Json::parse(R"({"error": "Wiek poza zakresem 40–89: 35", "model_used": null,
                                 "notes": []})"));
    const Json missing =
        calculate_score(diabetic(person("M", 55, 130, 200, 50, false), 50, 53, {}, {}));
    EXPECT_EQ(missing["error"], "Brak danych dla SCORE2-Diabetes: eGFR (mL/min/1.73m²)");
    EXPECT_FALSE(calculate_score(person("M", 55, 130, 200, 50, false)).contains("error"));

    Inputs in = person("M", 35, 120, 190, 60, false);
    // _validate reports a strict failure by throwing, while calculate_score hands the same failure
    // to its caller as an error entry.
    EXPECT_THROW((void)_validate(in, true), std::invalid_argument);
    // The same input gives a single note in non-strict mode, as age is its only value out of
    // range.
    EXPECT_EQ(_validate(in, false).size(), 1u);
}

// An unknown sex cannot be reduced to a note, since no set of coefficients would apply. The empty
// text is refused here as well, although local_calculate_score accepts it in a record.
TEST(Score2Engine, UnknownSexIsAnErrorInBothModes) {
    const Json expected =
        Json::parse(R"({"error": "Niepoprawna płeć: x", "model_used": null, "notes": []})");
    EXPECT_EQ(calculate_score(person("x", 50, 120, 190, 60, false), {.strict = false}), expected);
    EXPECT_EQ(calculate_score(person("x", 50, 120, 190, 60, false)), expected);
    EXPECT_TRUE(calculate_score(person("", 50, 120, 190, 60, false)).contains("error"));
}

// Adding +inf and -inf gives NaN, which must end as an error and not as a score with a category.
TEST(Score2Engine, AbsurdMagnitudesGiveAnErrorNotNaN) {
    // Age and cholesterol this large overflow two interaction terms to +inf and -inf.
    const Json r =
        calculate_score(person("F", 1000000000, 120, 1e308, 1e308, false), {.strict = false});
    ASSERT_TRUE(r.contains("error")) << r.dump();
    EXPECT_TRUE(r["model_used"].is_null());
    // One huge value without an opposing term still has a usable limit, so this case is scored and
    // has to stay within 100 %.
    const Json big = calculate_score(person("M", 50, 1e300, 190, 60, true), {.strict = false});
    ASSERT_FALSE(big.contains("error"));
    EXPECT_LE(big["score"].get<double>(), 100.0);
}

// Ties go to the even neighbour: 120.5 becomes 120 and 122.5 becomes 122, where rounding half up
// would give 121 and 123. Cholesterol is converted to mmol/L and kept to one decimal, so 190
// mg/dL, about 4.91, becomes 4.9.
TEST(Score2Engine, QuantisationRoundsHalfToEven) {
    const struct {
        double sbp, tc, hdl;
        double q_sbp, q_tc, q_hdl;
    } cases[] = {
        {120.5, 190, 60, 120, 4.9, 1.6},
        {121.5, 243, 54, 122, 6.3, 1.4},
        {122.5, 200, 50, 122, 5.2, 1.3},
    };
    for (const auto& c : cases) {
        Inputs in = person("M", 52, c.sbp, c.tc, c.hdl, false);
        const Quantised q = _round_input_for_esc(in);
        EXPECT_EQ(q.age, 52);
        // Whole numbers are exact in a double and can be compared directly, while the tenths below
        // need a small tolerance.
        EXPECT_EQ(q.sbp, c.q_sbp);
        EXPECT_DOUBLE_EQ(q.tc_mmol, c.q_tc);
        EXPECT_DOUBLE_EQ(q.hdl_mmol, c.q_hdl);
    }
}

// A value equal to a limit belongs to the higher category: at 45, 2.4 is niskie and 2.5 is
// umiarkowane in the s2 column.
TEST(Score2Engine, CategoryThresholdsAreExclusiveUpperBounds) {
    const struct {
        double p;
        // Limits depend on age. 5.0 is wysokie at 55 in the s2 column, while 7.4 is still
        // umiarkowane at 45. In the op column 15.0 is already bardzo wysokie at 74, but at 75 that
        // level starts at 25.0.
        int age;
        const char* s2;
        const char* op;
    } cases[] = {
        {2.4, 45, "niskie", "niskie"},           {2.5, 45, "umiarkowane", "niskie"},
        {7.4, 45, "umiarkowane", "umiarkowane"}, {7.5, 45, "wysokie", "umiarkowane"},
        {9.9, 45, "wysokie", "umiarkowane"},     {10.0, 45, "bardzo wysokie", "wysokie"},
        {4.9, 55, "umiarkowane", "niskie"},      {5.0, 55, "wysokie", "umiarkowane"},
        {14.9, 74, "bardzo wysokie", "wysokie"}, {15.0, 74, "bardzo wysokie", "bardzo wysokie"},
        {9.9, 75, "wysokie", "niskie"},          {14.9, 75, "bardzo wysokie", "umiarkowane"},
        {24.9, 75, "bardzo wysokie", "wysokie"}, {25.0, 75, "bardzo wysokie", "bardzo wysokie"},
    };
    // Both functions are called for each age, including ages at which the engine would choose the
    // other model; neither refuses an age.
    for (const auto& c : cases) {
        EXPECT_EQ(_cat_score2(c.p, c.age), c.s2) << c.p << " " << c.age;
        EXPECT_EQ(_cat_op(c.p, c.age), c.op) << c.p << " " << c.age;
    }
}

// The two lower categories share one goal. The two higher ones add a relative reduction of at
// least half to the absolute limit.
TEST(Score2Engine, LdlGoalFollowsTheCategory) {
    EXPECT_EQ(_ldl_goal("niskie"), "LDL < 100 mg/dL (2.6 mmol/L)");
    EXPECT_EQ(_ldl_goal("umiarkowane"), "LDL < 100 mg/dL (2.6 mmol/L)");
    EXPECT_EQ(_ldl_goal("wysokie"), "LDL < 70 mg/dL (1.8 mmol/L) i ≥50% redukcji");
    EXPECT_EQ(_ldl_goal("bardzo wysokie"), "LDL < 55 mg/dL (1.4 mmol/L) i ≥50% redukcji");
}

// Digits after the first decimal are cut off, so 4.99999 becomes 4.9 and stays below a limit of 5,
// where rounding would lift it over. An exact 5.0 must not slip to 4.9.
TEST(Score2Engine, PercentIsTruncatedAndCalibrationClamped) {
    EXPECT_DOUBLE_EQ(_truncate_1dp(13.79), 13.7);
    EXPECT_DOUBLE_EQ(_truncate_1dp(4.99999), 4.9);
    EXPECT_DOUBLE_EQ(_truncate_1dp(5.0), 5.0);
    EXPECT_GT(_calibrate_high(0.0, 0.3207, 0.936), 0.0);
    // The small allowance accepts a result that lands on 1.0 or passes it by floating-point error
    // alone.
    EXPECT_LT(_calibrate_high(1.0, 0.3207, 0.936), 1.0 + 1e-12);
    EXPECT_EQ(_clip01(-1.0), CLIP_LOW);
    EXPECT_EQ(_clip01(2.0), CLIP_HIGH);
    // The two conversions are inverses built on the same pair of constants, so changing one
    // without the other would shift a value converted there and back.
    EXPECT_DOUBLE_EQ(_ngsp_to_mmolmol(6.9), 10.93 * 6.9 - 23.5);
    EXPECT_DOUBLE_EQ(_mmolmol_to_ngsp(53), (53 + 23.5) / 10.93);
}

// An eGFR of 0 lies outside the accepted range, so strict mode would stop before the floor is
// reached. The two bounds also catch NaN, which fails both comparisons.
TEST(Score2Engine, ZeroOrNegativeEgfrIsFloored) {
    const Json r = calculate_score(diabetic(person("M", 55, 130, 200, 50, false), 50, 53, {}, 0.0),
                                   {.strict = false});
    ASSERT_FALSE(r.contains("error"));
    EXPECT_GE(r["score"].get<double>(), 0.0);
    EXPECT_LE(r["score"].get<double>(), 100.0);
}

}  // namespace
}  // namespace kelvora::score2_engine
