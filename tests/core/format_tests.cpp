// Python-compatible number text, rounding, lenient number reading and Polish-aware casing.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "core/pyfmt.h"
#include "core/record.h"
#include "core/text.h"

namespace kelvora {
namespace {

TEST(PyFloat, PrintsLikePythonRepr) {
    // The rows pin where plain digits give way to an exponent: 0.0001 and 1234567890123456.0 stay
    // plain, while 1e-05 and 1e+16 do not. Whole numbers keep ".0", and 0.1 + 0.2 needs 17 digits
    // to read back as the same double.
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {72.0, "72.0"},
        {250.0, "250.0"},
        {55.0, "55.0"},
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {13.7, "13.7"},
        {0.1 + 0.2, "0.30000000000000004"},
        {1e-05, "1e-05"},
        {0.0001, "0.0001"},
        {1e16, "1e+16"},
        {1.5e16, "1.5e+16"},
        {1234567890123456.0, "1234567890123456.0"},
        {-2.5, "-2.5"},
        {1e100, "1e+100"},
        {5e-324, "5e-324"},
        {std::numeric_limits<double>::infinity(), "inf"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
        {std::nan(""), "nan"},
    };
    for (const auto& c : cases) EXPECT_EQ(py_float(c.value), c.text) << c.text;
}

TEST(PyRound, TiesGoToEvenOnTheExactDecimal) {
    // A tie goes to the even neighbour, judged on the value the double really holds. Thus 0.125
    // gives 0.12 and 0.375 gives 0.38, both exact ties, while 2.675 is no tie at all. Negative
    // digits round left of the point: with -2, 50 is halfway between 0 and 100 and gives 0, 51
    // gives 100, and -150 gives -200.
    const struct {
        double value;
        int ndigits;
        double expected;
    } cases[] = {
        {120.5, 0, 120.0},    {121.5, 0, 122.0},    {-0.5, 0, -0.0},
        {2.675, 2, 2.67},  // 2.675 is 2.67499999... in binary
        {0.125, 2, 0.12},     {0.375, 2, 0.38},     {4.9133695, 1, 4.9},
        {6.25, 1, 6.2},       {6.35, 1, 6.3},  // 6.35 is below the tie in binary
        {1.0, 5, 1.0},        {1e300, 2, 1e300},    {1234.5, -1, 1230.0},
        {1250.0, -2, 1200.0}, {1350.0, -2, 1400.0}, {1250.0001, -2, 1300.0},
        {49.0, -2, 0.0},      {50.0, -2, 0.0},      {51.0, -2, 100.0},
        {-150.0, -2, -200.0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(py_round(c.value, c.ndigits), c.expected) << c.value << " " << c.ndigits;
    // Equality takes -0.0 and 0.0 as the same, so the table cannot check the sign of a zero;
    // signbit can. NaN equals nothing, itself included, and needs its own check too.
    EXPECT_TRUE(std::signbit(py_round(-0.4, 0)));
    EXPECT_TRUE(std::isnan(py_round(std::nan(""), 1)));
}

TEST(PyFixed, MatchesPythonFixedPointFormat) {
    EXPECT_EQ(py_fixed(51.917, 1), "51.9");
    EXPECT_EQ(py_fixed(7.0027447392497712, 1), "7.0");
    // 0.25 is an exact tie and goes to the even digit, 0.2. The format never turns to an exponent,
    // which is why 1e20 below is written out in full.
    EXPECT_EQ(py_fixed(0.25, 1), "0.2");
    EXPECT_EQ(py_fixed(-1.0, 1), "-1.0");
    EXPECT_EQ(py_fixed(1e20, 1), "100000000000000000000.0");
}

TEST(PyStr, PrintsJsonValuesLikePythonStr) {
    // A string on its own is printed bare, but inside a list or object it is quoted, as repr does.
    // Single quotes are usual; "it's" holds one, so double quotes take over.
    const struct {
        Json value;
        const char* text;
    } cases[] = {
        {Json(35), "35"},
        {Json(250.0), "250.0"},
        {Json("I10"), "I10"},
        {Json(true), "True"},
        {Json(false), "False"},
        {Json(nullptr), "None"},
        {Json::parse(R"(["a", 1, null])"), "['a', 1, None]"},
        {Json::parse(R"({"k": "it's"})"), "{'k': \"it's\"}"},
    };
    for (const auto& c : cases) EXPECT_EQ(py_str(c.value), c.text) << c.text;
}

TEST(SafeGetFloat, ReadsNumbersLeniently) {
    // The default of -1 used below makes a refusal visible. A decimal comma and blanks around the
    // number are accepted, while a unit, a ratio, a boolean or a list refuses the whole value.
    // "1e400" overflows and falls back to the default, but "1e-400" underflows and is read as 0.0.
    const Record r = Json::parse(R"({
        "comma": "5,6", "blanks": "  7 ", "int": 54, "real": 4.5, "none_text": "None",
        "empty": "", "null": null, "unit": "140 mmHg", "ratio": "120/80", "yes": true,
        "no": false, "exp": "1e2", "neg": "-3,5", "inf": "inf", "nan": "nan", "huge": "1e400",
        "tiny": "1e-400", "dot": ".5", "trail": "5.", "lone_dot": ".", "list": [1],
        "nbsp": "\u00a012\u00a0", "plus": "+8"
    })");
    const struct {
        const char* key;
        double expected;
    } cases[] = {
        {"comma", 5.6},   {"blanks", 7.0}, {"int", 54.0},   {"real", 4.5}, {"none_text", -1},
        {"empty", -1},    {"null", -1},    {"missing", -1}, {"unit", -1},  {"ratio", -1},
        {"yes", -1},      {"no", -1},      {"exp", 100.0},  {"neg", -3.5}, {"inf", -1},
        {"nan", -1},      {"huge", -1},    {"tiny", 0.0},   {"dot", 0.5},  {"trail", 5.0},
        {"lone_dot", -1}, {"list", -1},    {"nbsp", 12.0},  {"plus", 8.0},
    };
    for (const auto& c : cases) EXPECT_EQ(_safe_get_float(r, c.key, -1.0), c.expected) << c.key;
    // With no default given the answer is 0.0, which looks the same as a stored zero. A caller
    // that has to tell them apart needs the optional form below.
    EXPECT_EQ(_safe_get_float(r, "missing"), 0.0);
    EXPECT_FALSE(_safe_get_float_opt(r, "empty").has_value());
    EXPECT_EQ(_safe_get_float_opt(r, "int"), 54.0);
    // A record that is not an object gives the default instead of throwing.
    EXPECT_EQ(_safe_get_float(Json::array({1, 2}), "x", 3.0), 3.0);
}

TEST(Truthiness, FollowsPython) {
    // Emptiness decides, not content: the text "false" is true because it has characters, and a
    // list holding a zero is true because it has an element.
    const struct {
        Json value;
        bool truthy;
    } cases[] = {
        {Json(true), true},     {Json(false), false},     {Json(nullptr), false},
        {Json(0), false},       {Json(0.0), false},       {Json(2), true},
        {Json(-0.5), true},     {Json(""), false},        {Json("false"), true},
        {Json::array(), false}, {Json::array({0}), true}, {Json::object(), false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_truthy(c.value), c.truthy) << c.value.dump();
}

TEST(TextCase, PolishLettersAreLetters) {
    EXPECT_EQ(py_lower("ZAWAŁ NOWOTWÓR WIEŃCOWA ĄĆĘŁŃÓŚŹŻ"), "zawał nowotwór wieńcowa ąćęłńóśźż");
    // Upper-casing may lengthen the text: "ß" becomes "SS", so a result cannot be assumed to match
    // its input position by position.
    EXPECT_EQ(py_upper("ąćęłńóśźż i10 straße"), "ĄĆĘŁŃÓŚŹŻ I10 STRASSE");
    EXPECT_EQ(py_lower("ПРИВЕТ ΑΒΓ"), "привет αβγ");
    EXPECT_EQ(py_upper("ς"), "Σ");
    // Malformed bytes pass through untouched; the letters around them are still mapped.
    EXPECT_EQ(py_lower(std::string("A\xff\xc5Z")), std::string("a\xff\xc5z"));
    EXPECT_EQ(py_upper(std::string("\xc4")), std::string("\xc4"));
}

TEST(TextStrip, RemovesUnicodeWhiteSpace) {
    EXPECT_EQ(py_strip("  I10 \t\r\n"), "I10");
    EXPECT_EQ(py_strip("\u00a0\u2003ą\u3000"), "ą");
    EXPECT_EQ(py_strip("   "), "");
    EXPECT_EQ(py_strip(""), "");
    EXPECT_EQ(py_strip(std::string(" \xff ")), std::string("\xff"));
    // The view forms, as text extraction and the workspaces use them.
    EXPECT_EQ(py_strip_view("\xC2\xA0\t tekst \xE2\x80\x83z\xC2\xA0spacjami\n\xE3\x80\x80"),
              "tekst \xE2\x80\x83z\xC2\xA0spacjami");
    // The literal is split because "a" is a hex digit and would otherwise be read as part of the
    // escape before it.
    EXPECT_EQ(py_strip_view("\xE2\x80\x8B"
                            "a"),
              "\xE2\x80\x8B"
              "a");  // zero-width space stays
    EXPECT_EQ(py_strip_view(" \n "), "");
    EXPECT_EQ(py_lstrip_view("\u3000 a \n"), "a \n");
    // Python counts the control character 0x1F as white space, though C's isspace does not.
    EXPECT_TRUE(is_py_space(U'\x1f'));
    EXPECT_FALSE(is_py_space(U'\u200b'));
}

TEST(TextReplace, IsSinglePassLikePython) {
    // The first two semicolons become one and the scan goes on behind it, so the third is left
    // alone: ";;". Replacing until nothing matches would give ";".
    EXPECT_EQ(py_replace(";;;", ";;", ";"), ";;");
    EXPECT_EQ(py_replace("a|b|c", "|", "/"), "a/b/c");
    // An empty pattern leaves the text unchanged, so it cannot be used to insert something between
    // letters.
    EXPECT_EQ(py_replace("abc", "", "x"), "abc");
    // Length counts code points, not bytes: "żółw" takes 7 bytes and counts 4. A malformed byte
    // counts as one.
    EXPECT_EQ(py_len("żółw"), 4u);
    EXPECT_EQ(py_len(std::string("a\xff")), 2u);
}

}  // namespace
}  // namespace kelvora
