/*
 * Pins down how printed pages get their text: HTML escaping, placeholder filling, the patient line
 * and the date strings. Most tests loop over a table of inputs and expected results and stream the
 * input or case name into the failure message. The loops use EXPECT, so one bad row does not hide
 * the later ones.
 */
#include <gtest/gtest.h>

#include <cctype>

#include "templates/html_fill.h"
#include "templates/pages.h"

namespace kelvora::templates {
namespace {

struct EscapeCase {
    const char* input;
    const char* expected;
};

// Escaping is not idempotent: "&amp;" becomes "&amp;amp;", so a value must be escaped exactly
// once. The apostrophe passes through unchanged.
TEST(HtmlEscape, EscapesTheFourMarkupCharactersOnly) {
    const EscapeCase cases[] = {
        {"", ""},
        {"zwykły tekst", "zwykły tekst"},
        {"eGFR < 30", "eGFR &lt; 30"},
        {"a > b", "a &gt; b"},
        {"Kowalski & syn", "Kowalski &amp; syn"},
        {"O\"Brien", "O&quot;Brien"},
        {"d'Arc", "d'Arc"},
        {"&amp;", "&amp;amp;"},
        {"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
    };
    for (const auto& c : cases) EXPECT_EQ(html_escape(c.input), c.expected) << c.input;
}

struct FillCase {
    const char* name;
    const char* page;
    // Order matters when placeholders overlap, and a third value of true inserts the text as
    // markup, without escaping.
    std::vector<Substitution> subs;
    const char* expected;
};

// Inserted values are not scanned again: [IMIE] filled with "[PESEL]" stays as that text, where
// replacing one placeholder after another would give "123 123". For "[AB]" both placeholders match
// at the same position and the one listed first wins.
TEST(FillTemplate, ReplacesEveryOccurrenceInOnePass) {
    const FillCase cases[] = {
        {"every occurrence", "[A]-[A]-[B]", {{"[A]", "x"}, {"[B]", "y"}}, "x-x-y"},
        {"value escaped", "<p>[A]</p>", {{"[A]", "<b>&\""}}, "<p>&lt;b&gt;&amp;&quot;</p>"},
        {"markup kept", "<p>[A]</p>", {{"[A]", "<b>x</b>", true}}, "<p><b>x</b></p>"},
        {"value never searched again",
         "[IMIE] [PESEL]",
         {{"[IMIE]", "[PESEL]"}, {"[PESEL]", "123"}},
         "[PESEL] 123"},
        {"unknown brackets stay", "[X] [A]", {{"[A]", "1"}}, "[X] 1"},
        {"earlier placeholder wins", "[AB]", {{"[AB]", "1"}, {"[A", "2"}}, "1"},
        {"empty value", "a[A]b", {{"[A]", ""}}, "ab"},
        {"empty placeholder ignored", "abc", {{"", "x"}}, "abc"},
        {"placeholder at both ends", "[A]mid[A]", {{"[A]", "-"}}, "-mid-"},
        {"no substitutions", "[A]", {}, "[A]"},
    };
    for (const auto& c : cases) EXPECT_EQ(fill_template(c.page, c.subs), c.expected) << c.name;
}

TEST(FillTemplate, LongValuesWithBracketsStayIntact) {
    std::string text(20000, 'x');
    text += "[B]";
    // Only the page's own [B] is filled; the one ending the long value survives.
    EXPECT_EQ(fill_template("[A]|[B]", {{"[A]", text}, {"[B]", "b"}}), text + "|b");
}

struct PatientCase {
    PatientFields patient;
    std::string expected;
};

// Fields are trimmed before the choice, so blanks and tabs count as empty, and the third field
// never shows. A lone name or surname keeps the joining space.
TEST(PatientLine, FollowsTheNameAndPeselRule) {
    const PatientCase cases[] = {
        {{"", "", "", ""}, std::string(67, '.')},
        {{"  ", "\t", "44", " "}, std::string(67, '.')},
        {{"", "", "", "85010112345"}, "PESEL: 85010112345"},
        {{"", "Kowalski", "", ""}, " Kowalski"},
        {{"Jan", "", "", ""}, "Jan "},
        {{"Jan", "Kowalski", "", ""}, "Jan Kowalski"},
        {{" Jan ", " Kowalski ", "60", " 85010112345 "}, "Jan Kowalski, PESEL: 85010112345"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(_get_patient_str(c.patient), c.expected)
            << "'" << c.patient.name << "' '" << c.patient.surname << "' '" << c.patient.pesel
            << "'";
    }
    EXPECT_EQ(EMPTY_PATIENT_LINE.size(), 67u);
    EXPECT_EQ(EMPTY_ADDRESS_LINE.size(), 66u);
}

TEST(Dates, HaveThePrintoutForms) {
    const std::string dmy = today_dmy();
    const std::string iso = today_iso();
    // ASSERT stops the test here, before the indexing below could run past a shorter string.
    ASSERT_EQ(dmy.size(), 10u);
    ASSERT_EQ(iso.size(), 10u);
    EXPECT_EQ(dmy[2], '.');
    EXPECT_EQ(dmy[5], '.');
    EXPECT_EQ(iso[4], '-');
    EXPECT_EQ(iso[7], '-');
    for (size_t i : {0u, 1u, 3u, 4u, 6u, 7u, 8u, 9u}) EXPECT_TRUE(isdigit(dmy[i])) << dmy;
    for (size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u}) EXPECT_TRUE(isdigit(iso[i])) << iso;
}

}  // namespace
}  // namespace kelvora::templates
