/*
 * Builds printable HTML pages as plain strings and checks them by searching for exact markup
 * fragments, so a change of wording, spacing or attribute order in a template or builder shows up
 * here. The first tests look at the embedded templates themselves, because the builders work by
 * replacing texts found in them. Later tests pass small field records to a builder and look for
 * trimmed, escaped values, for the dashes or dotted lines that stand for empty input, and for
 * placeholders left unfilled. The tests share two constant records and two search helpers but no
 * changing state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/utf8_path.h"
#include "templates/html_templates.h"
#include "templates/pages.h"

namespace kelvora::templates {
namespace {

// Counts matches that do not overlap: the search resumes after the whole match, so "aa" occurs
// twice in "aaaa", not three times. The needle must not be empty, because the position would then
// never advance and the loop would not end.
size_t count_of(std::string_view text, std::string_view needle) {
    size_t n = 0;
    for (size_t pos = text.find(needle); pos != std::string_view::npos;
         pos = text.find(needle, pos + needle.size())) {
        ++n;
    }
    return n;
}

// Bracketed upper-case words such as "[DATA]" left in a filled page.
std::vector<std::string> leftover_placeholders(std::string_view page) {
    std::vector<std::string> found;
    for (size_t i = 0; i < page.size(); ++i) {
        if (page[i] != '[') continue;
        // j runs over capitals and underscores and stops at the first other character. A digit, a
        // lower-case letter or a byte of a Polish letter therefore ends the word, and such
        // brackets are not reported.
        size_t j = i + 1;
        while (j < page.size() && ((page[j] >= 'A' && page[j] <= 'Z') || page[j] == '_')) ++j;
        // At least two characters must stand between the brackets: "[A]" at i = 0 stops with j = 2
        // and is skipped, while "[DATA]" stops with j = 5 and is taken as 5 - 0 + 1 = 6
        // characters, both brackets included. The check of j against the size keeps an unclosed
        // bracket at the end of the page from being read past.
        if (j > i + 2 && j < page.size() && page[j] == ']') {
            found.emplace_back(page.substr(i, j - i + 1));
        }
    }
    return found;
}

// Fields go by position: title, first name, surname, NPWZ. They are plain strings, so a swapped
// pair would compile and only show in the printed page.
const DoctorFields DOCTOR{"lek.", "Anna", "Nowak", "1234567"};
// Order is first name, surname, age, PESEL; the passport page prints the third as "Wiek: 60 lat".
const PatientFields PATIENT{"Jan", "Kowalski", "60", "85010112345"};

TEST(Templates, EveryPageIsEmbeddedWithItsTitle) {
    const std::pair<std::string_view, const char*> pages[] = {
        {TEMPLATE_HTML, "INDYWIDUALNY PLAN ZDROWOTNY"},
        {TEMPLATE_PASSPORT_PRINT, "<title>Informacja o stanie zdrowia</title>"},
        {TEMPLATE_DIAGNOSES, "<title>Karta Diagnostyczna</title>"},
        {TEMPLATE_EDUCATION, "<title>Zalecenia Edukacyjne</title>"},
        {TEMPLATE_EDUCATION_SCHEDULE, "<title>Harmonogram Opieki (IPOM)</title>"},
        {TEMPLATE_PHYSIO, "<title>Plan Rehabilitacji</title>"},
    };
    // Each page is matched against a text of its own, so two constants holding each other's page
    // would be noticed. The title is printed on failure to tell which page it was.
    for (const auto& [page, title] : pages) {
        EXPECT_NE(page.find(title), std::string_view::npos) << title;
        // The doctype is exactly 15 characters long, so nothing, not even a byte order mark, may
        // come before it.
        EXPECT_EQ(page.substr(0, 15), "<!DOCTYPE html>") << title;
        // A string_view can hold a NUL without ending there, so a terminator counted into the
        // embedded length would be found here.
        EXPECT_EQ(page.find('\0'), std::string_view::npos) << title;
    }
}

TEST(IpzPage, EachFilledSpotOccursOnceInTheForm) {
    // The builder replaces these texts whole; a second copy would be filled too.
    const char* anchors[] = {
        "name=\"dane_ai\" onchange=\"fillForm()\"></textarea>",
        "value=\"YYYY-MM-DD\"",
        "name=\"doc_title\" value=\"\"",
        "name=\"doc_name\" value=\"\"",
        "name=\"doc_surname\" value=\"\"",
        "name=\"doc_npwz\" value=\"\"",
        "[PACJENT_IMIE]",
        "[PACJENT_NAZWISKO]",
        "[PACJENT_PESEL]",
    };
    // Exactly one is required because zero matters as much as two: with the anchor gone from the
    // template, the replacement would find nothing and the field would stay unfilled.
    for (const char* anchor : anchors) EXPECT_EQ(count_of(TEMPLATE_HTML, anchor), 1u) << anchor;
}

// The values carry quotes, angle brackets and ampersands because most of them land inside
// double-quoted attributes, where a raw quote would end the value early.
TEST(IpzPage, InsertsBlockCDateStaffAndPatientEscaped) {
    const DoctorFields doctor{"dr \"n.\"", "Anna", "Nowak <b>", "12&34"};
    const PatientFields patient{"Jan", "O\"Brien", "60", "85010112345"};
    const std::string page =
        build_ipz_page("  check1:true|uwagi:eGFR < 30 & 'A'\n", "2025-03-15", doctor, patient);

    // The blanks and line break around block C are gone, < and & are escaped, and the apostrophe
    // stays as it is. The closing tag right after the text proves that nothing trails it.
    EXPECT_NE(page.find("onchange=\"fillForm()\">check1:true|uwagi:eGFR &lt; 30 &amp; 'A'"
                        "</textarea>"),
              std::string::npos);
    EXPECT_NE(page.find("name=\"ZLEC_DATA_POCZ\" value=\"2025-03-15\""), std::string::npos);
    EXPECT_NE(page.find("name=\"doc_title\" value=\"dr &quot;n.&quot;\""), std::string::npos);
    EXPECT_NE(page.find("name=\"doc_name\" value=\"Anna\""), std::string::npos);
    EXPECT_NE(page.find("name=\"doc_surname\" value=\"Nowak &lt;b&gt;\""), std::string::npos);
    EXPECT_NE(page.find("name=\"doc_npwz\" value=\"12&amp;34\""), std::string::npos);
    EXPECT_NE(page.find("name=\"PACJ_IMIE\" value=\"Jan\""), std::string::npos);
    EXPECT_NE(page.find("name=\"PACJ_NAZW\" value=\"O&quot;Brien\""), std::string::npos);
    EXPECT_NE(page.find("name=\"PACJ_PESEL\" value=\"85010112345\""), std::string::npos);
    EXPECT_EQ(page.find("YYYY-MM-DD"), std::string::npos);
    EXPECT_TRUE(leftover_placeholders(page).empty());
}

// Block C taken from the clipboard action carries block B's copy markers for the program it is
// pasted into; the printed form shows the remarks without them.
TEST(IpzPage, CopyMarkersStayOffTheForm) {
    // Each pair is block C as given and as it must appear on the form. Markers go together with
    // the semicolons and blanks that join them to the remarks, whether or not semicolons are
    // there; text before the first marker and the next field after "|" stay. With nothing between
    // the markers, "uwagi:" is left empty, and a block without markers passes unchanged.
    const std::pair<std::string, std::string> cases[] = {
        {"check1:true|uwagi:START KOPIOWANIA EPIKRYZY; Kontrola za rok.; KONIEC KOPIOWANIA "
         "EPIKRYZY|Lp:",
         "check1:true|uwagi:Kontrola za rok.|Lp:"},
        {"uwagi:Rozpoznania ICD-10: I10. START KOPIOWANIA EPIKRYZY; Dieta.; KONIEC KOPIOWANIA "
         "EPIKRYZY",
         "uwagi:Rozpoznania ICD-10: I10. Dieta."},
        {"uwagi:START KOPIOWANIA EPIKRYZY Dieta. KONIEC KOPIOWANIA EPIKRYZY", "uwagi:Dieta."},
        {"uwagi:START KOPIOWANIA EPIKRYZY; KONIEC KOPIOWANIA EPIKRYZY|Lp:", "uwagi:|Lp:"},
        {"uwagi:Kontrola za rok.", "uwagi:Kontrola za rok."},
    };
    // The opening markup in front and the closing tag behind pin the whole content, so a stray
    // blank or semicolon left by the removal fails the check.
    const std::string area = "name=\"dane_ai\" onchange=\"fillForm()\">";
    for (const auto& [block_c, on_form] : cases) {
        const std::string page = build_ipz_page(block_c, "2025-03-15", {}, {});
        EXPECT_NE(page.find(area + on_form + "</textarea>"), std::string::npos) << block_c;
        // This tail is common to the start and the end marker, so one search over the whole page
        // catches either.
        EXPECT_EQ(page.find("KOPIOWANIA EPIKRYZY"), std::string::npos) << block_c;
    }
}

// Unlike block C, patient fields are not trimmed on this form: the blanks around the first name
// survive, and an empty surname gives an empty value, not a dash or dots.
TEST(IpzPage, PatientFieldsGoInAsTyped) {
    const PatientFields patient{" Jan ", "", "", ""};
    const std::string page = build_ipz_page("x", "2025-03-15", {}, patient);
    EXPECT_NE(page.find("name=\"PACJ_IMIE\" value=\" Jan \""), std::string::npos);
    EXPECT_NE(page.find("name=\"PACJ_NAZW\" value=\"\""), std::string::npos);
}

// Starts with an empty entry for each section and then fills two, so present-but-empty sections
// are covered as well. The height has blanks around it to show trimming, and the "bmi" entry is
// empty so that the page has to ask the BMI function.
PassportCard full_card() {
    PassportCard card;
    for (const auto& slot : PASSPORT_SECTIONS) card.sections[std::string(slot.key)] = "";
    card.sections["przewlekłe"] = "  Nadciśnienie tętnicze\n  Cukrzyca t. 2  ";
    card.sections["uczulenia"] = "Penicylina <ciężka reakcja>";
    card.measurements = {{"wzrost", " 180 "},  {"waga", "80"}, {"bmi", ""},
                         {"obwod_pasa", "94"}, {"sbp", "130"}, {"dbp", "85"}};
    return card;
}

TEST(PassportPage, EmptyCardPrintsDashesAndTheDottedAddress) {
    int bmi_calls = 0;
    const auto bmi = [&](const std::string&, const std::string&) {
        ++bmi_calls;
        return std::string("99.99");
    };
    const std::string page = build_passport_page({}, {}, {}, {}, "15.03.2025", bmi);

    for (const char* label : {"Choroby przewlekłe:", "Inne:", "Wyniki badań:"}) {
        std::string row = std::string(label) + "</td><td class=\"row-value\">-</td>";
        EXPECT_NE(page.find(row), std::string::npos) << label;
    }
    // Counts the dash cells over the whole page, covering the rows not named in the loop above.
    EXPECT_EQ(count_of(page, "<td class=\"row-value\">-</td>"), 10u);
    EXPECT_NE(page.find(">- cm</span>"), std::string::npos);
    // Two measurements are given in centimetres, height and waist, so both must show the dash.
    EXPECT_EQ(count_of(page, ">- cm</span>"), 2u);
    EXPECT_NE(page.find(">- kg</span>"), std::string::npos);
    EXPECT_NE(page.find("<span class=\"measure-value\">-</span>"), std::string::npos);
    EXPECT_NE(page.find(">- / -</span>"), std::string::npos);
    EXPECT_NE(page.find("Adres: " + std::string(66, '.') + "</div>"), std::string::npos);
    // The address line has 66 dots; this also rules out a longer dotted run anywhere else on the
    // page.
    EXPECT_EQ(page.find(std::string(67, '.')), std::string::npos);
    EXPECT_NE(page.find("Data: 15.03.2025"), std::string::npos);
    // With neither height nor weight there is nothing to compute, so the function must not be
    // called at all.
    EXPECT_EQ(bmi_calls, 0);
    EXPECT_TRUE(leftover_placeholders(page).empty());
}

TEST(PassportPage, FillsSectionsMeasurementsAndHeaders) {
    const ClinicData clinic{"Przychodnia \"Zdrowie\"", "ul. Długa 1", "22 123 45 67", ""};
    // Records what the page passes to the BMI function, height first and weight second.
    std::string bmi_args;
    const auto bmi = [&](const std::string& h, const std::string& w) {
        bmi_args = h + "|" + w;
        return std::string("24.69");
    };
    const std::string page =
        build_passport_page(full_card(), clinic, DOCTOR, PATIENT, "15.03.2025", bmi);

    // Only the outer blanks are trimmed; the line break and the indent of the second line are
    // kept.
    EXPECT_NE(page.find(">Nadciśnienie tętnicze\n  Cukrzyca t. 2</td>"), std::string::npos);
    EXPECT_NE(page.find(">Penicylina &lt;ciężka reakcja&gt;</td>"), std::string::npos);
    // The height was stored as " 180 ", so the values are trimmed before the function sees them.
    EXPECT_EQ(bmi_args, "180|80");
    EXPECT_NE(page.find(">180 cm</span>"), std::string::npos);
    EXPECT_NE(page.find(">24.69</span>"), std::string::npos);
    EXPECT_NE(page.find(">130 / 85</span>"), std::string::npos);
    EXPECT_NE(page.find("Przychodnia &quot;Zdrowie&quot;"), std::string::npos);
    EXPECT_NE(page.find("Tel: 22 123 45 67"), std::string::npos);
    EXPECT_NE(page.find("Pacjent: Jan Kowalski</div>"), std::string::npos);
    EXPECT_NE(page.find("<b>85010112345</b>&nbsp;|&nbsp;Wiek: 60 lat"), std::string::npos);
    EXPECT_NE(page.find("<b>lek. Anna Nowak</b><br>NPWZ: 1234567"), std::string::npos);
    // The quote in the search ties it to the end of a class attribute; a style rule that names the
    // class does not match.
    EXPECT_EQ(page.find("logo-img\""), std::string::npos);  // no logo path, no logo element
}

struct BmiCase {
    const char* name;
    std::map<std::string, std::string> measurements;
    std::string computed;  // what the BMI function answers
    const char* expected_cell;
    bool expect_call;
};

// A BMI that was entered wins without a call. Otherwise the function is called only when height
// and weight are both non-blank, and its answer is printed even if empty. An empty cell thus means
// the function gave nothing, while a dash means it was not asked.
TEST(PassportPage, BmiFallsBackToTheComputedValueOnlyWhenItsEntryIsEmpty) {
    const BmiCase cases[] = {
        {"entry wins",
         {{"wzrost", "180"}, {"waga", "80"}, {"bmi", "25.00"}},
         "24.69",
         "25.00",
         false},
        {"computed", {{"wzrost", "180"}, {"waga", "80"}}, "24.69", "24.69", true},
        {"computed but unparsable", {{"wzrost", "abc"}, {"waga", "80"}}, "", "", true},
        {"weight missing", {{"wzrost", "180"}, {"waga", "  "}}, "24.69", "-", false},
        {"height missing", {{"waga", "80"}}, "24.69", "-", false},
    };
    for (const auto& c : cases) {
        bool called = false;
        const auto bmi = [&](const std::string&, const std::string&) {
            called = true;
            return c.computed;
        };
        PassportCard card;
        card.measurements = c.measurements;
        const std::string page = build_passport_page(card, {}, {}, {}, "01.01.2025", bmi);
        // The label is part of the search, so a dash in another measurement cannot satisfy the
        // check.
        const std::string cell =
            std::string("BMI</span><span class=\"measure-value\">") + c.expected_cell + "</span>";
        EXPECT_NE(page.find(cell), std::string::npos) << c.name;
        EXPECT_EQ(called, c.expect_call) << c.name;
    }
}

TEST(PassportPage, LogoOnlyForAnExistingFile) {
    const auto dir = std::filesystem::temp_directory_path() / "kelvora_logo_test";
    std::filesystem::create_directories(dir);
#ifdef _WIN32
    // Windows allows no quotes in file names.
    const auto logo = dir / "logo a&b.png";
    const char* encoded_name = "logo%20a%26b.png\"";
#else
    const auto logo = dir / "logo \"a\".png";
    // The blank becomes %20 and each quote %22, so the file name cannot end the src attribute; the
    // last quote here is the attribute's own.
    const char* encoded_name = "logo%20%22a%22.png\"";
#endif
    // The temporary stream closes at the end of the statement, so the file is on disk before the
    // markup is asked for.
    std::ofstream(logo) << "png";

    const std::string with_logo = passport_logo_markup(path_to_utf8(logo));
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // "starts with" check.
    EXPECT_EQ(with_logo.rfind("<div class=\"logo-box\"><img class=\"logo-img\" src=\"file:///", 0),
              0u)
        << with_logo;
    EXPECT_NE(with_logo.find(encoded_name), std::string::npos) << with_logo;

    // A name with Polish letters is found by its UTF-8 text, not read in another code page.
    const auto polish = dir / path_from_utf8("łódź.png");
    std::ofstream(polish) << "png";
    // Percent codes are the UTF-8 bytes of the letters: ł is C5 82, ó is C3 B3, ź is C5 BA, and
    // the plain d stays.
    EXPECT_NE(passport_logo_markup(path_to_utf8(polish)).find("%C5%82%C3%B3d%C5%BA.png\""),
              std::string::npos);

    EXPECT_EQ(passport_logo_markup((dir / "missing.png").string()), "");
    EXPECT_EQ(passport_logo_markup(dir.string()), "");  // a folder is not a logo
    EXPECT_EQ(passport_logo_markup(""), "");

    ClinicData clinic;
    clinic.logo_path = logo.string();
    // The card has no height or weight, so the BMI function is not called and nullptr can take its
    // place.
    const std::string page = build_passport_page({}, clinic, {}, {}, "01.01.2025", nullptr);
    EXPECT_NE(page.find(with_logo), std::string::npos);
    // The checks above are EXPECTs, which let the test go on after a failure, so the folder is
    // still removed.
    std::filesystem::remove_all(dir);
}

// Covers both directions: first two filled areas with a whitespace-only report, then the report
// alone. An area that is blank after trimming loses its header as well as its box.
TEST(DiagnosesPage, SectionsAppearOnlyForNonEmptyAreas) {
    const std::string page = build_diagnoses_page(
        "  I10 Nadciśnienie\nN18 eGFR < 30  ", "Ramipril 5 mg", " \n ", DOCTOR, {}, "15.03.2025");
    EXPECT_NE(page.find("<div class=\"section section-section\"><div class=\"section-header "
                        "section-header\">ROZPOZNANIA (ICD-10)</div><div class=\"section-content "
                        "section-content\">I10 Nadciśnienie\nN18 eGFR &lt; 30</div></div>"),
              std::string::npos);
    EXPECT_NE(page.find("ZALECANA FARMAKOTERAPIA</div><div class=\"section-content "
                        "section-content\">Ramipril 5 mg</div>"),
              std::string::npos);
    EXPECT_EQ(page.find("RAPORT BEZPIECZEŃSTWA (CDSS)"), std::string::npos);
    EXPECT_EQ(page.find("class=\"section audit-section\""), std::string::npos);
    // An empty patient record turns into a line of 67 dots to be filled in by hand.
    EXPECT_NE(page.find("<b>Pacjent:</b> " + std::string(67, '.')), std::string::npos);
    EXPECT_NE(page.find("<b>lek. Anna Nowak</b> (NPWZ: 1234567)"), std::string::npos);
    EXPECT_NE(page.find("Data: 15.03.2025"), std::string::npos);
    EXPECT_TRUE(leftover_placeholders(page).empty());

    const std::string audit_only =
        build_diagnoses_page("", "", "Uwaga: <interakcja>", DOCTOR, PATIENT, "15.03.2025");
    EXPECT_NE(audit_only.find("<div class=\"section audit-section\"><div class=\"section-header "
                              "audit-header\">RAPORT BEZPIECZEŃSTWA (CDSS)</div><div "
                              "class=\"section-content audit-content\">Uwaga: "
                              "&lt;interakcja&gt;</div></div>"),
              std::string::npos);
    EXPECT_EQ(audit_only.find("ROZPOZNANIA (ICD-10)"), std::string::npos);
    EXPECT_NE(audit_only.find("<b>Pacjent:</b> Jan Kowalski, PESEL: 85010112345"),
              std::string::npos);
}

struct SimplePageCase {
    const char* name;
    std::string page;
    const char* content_open;  // markup just before the content
};

// Three builders get the same text and people, so one set of checks holds for their common layout;
// the extra physio fields are checked after the loop.
TEST(SimplePages, FillStaffPatientDateAndTrimmedContent) {
    const std::string text = "\n  Dieta <DASH> & ruch\n\n  2. \"Sól\"  \n";
    // Outer blanks and line breaks go, while the empty line and the indent inside stay. Quotes are
    // escaped in running text too.
    const std::string expected_body = "Dieta &lt;DASH&gt; &amp; ruch\n\n  2. &quot;Sól&quot;";
    // Order is content, visits, next visit, home recommendations, as the checks on the physio page
    // below show.
    const PhysioPrint physio{text, "2x w tygodniu", "20.03.2025", "Codziennie <rano>"};
    const SimplePageCase cases[] = {
        {"materials", build_education_page(text, DOCTOR, PATIENT, "15.03.2025"),
         "<div class=\"content\">"},
        {"schedule", build_education_schedule_page(text, DOCTOR, PATIENT, "15.03.2025"),
         "<div class=\"content\">"},
        {"physio", build_physio_page(physio, DOCTOR, PATIENT, "15.03.2025"),
         "<div class=\"content\">"},
    };
    for (const auto& c : cases) {
        EXPECT_NE(c.page.find(std::string(c.content_open) + expected_body + "</div>"),
                  std::string::npos)
            << c.name;
        EXPECT_NE(c.page.find("<b>lek. Anna Nowak</b> (NPWZ: 1234567)"), std::string::npos)
            << c.name;
        EXPECT_NE(c.page.find("<b>Pacjent:</b> Jan Kowalski, PESEL: 85010112345</div>"),
                  std::string::npos)
            << c.name;
        EXPECT_NE(c.page.find("Data: 15.03.2025"), std::string::npos) << c.name;
        EXPECT_TRUE(leftover_placeholders(c.page).empty()) << c.name;
    }
    // Relies on the physio page being the third entry of the table; keep the index in step when
    // adding cases.
    const std::string& physio_page = cases[2].page;
    EXPECT_NE(physio_page.find("Wizyty: 2x w tygodniu</span>"), std::string::npos);
    EXPECT_NE(physio_page.find("Następna wizyta: 20.03.2025</span>"), std::string::npos);
    EXPECT_NE(physio_page.find("Zalecenia domowe: Codziennie &lt;rano&gt;</span>"),
              std::string::npos);
}

TEST(SimplePages, EmptyPatientBoxPrintsTheDottedLine) {
    // The closing tag straight after the dots fixes their number at 67 and shows that no PESEL
    // label follows.
    const std::string dots = "<b>Pacjent:</b> " + std::string(67, '.') + "</div>";
    // Boxes that look empty: nothing, ASCII blanks, or the no-break, em and ideographic spaces
    // that come with text pasted from web pages and documents.
    for (const char* blank : {"", " \t", "\u00a0", "\u2003\n", "\u3000\u00a0 "}) {
        const PatientFields patient{blank, blank, "", blank};
        SCOPED_TRACE(blank);
        EXPECT_NE(build_education_page("x", {}, patient, "d").find(dots), std::string::npos);
        EXPECT_NE(build_education_schedule_page("x", {}, patient, "d").find(dots),
                  std::string::npos);
        EXPECT_NE(build_physio_page({"x", "", "", ""}, {}, patient, "d").find(dots),
                  std::string::npos);
    }
}

TEST(SimplePages, TrimmingKeepsInnerSpacesAndLetters) {
    struct Case {
        const char* text;
        const char* trimmed;
    };
    // Blanks such as U+00A0 take several bytes in UTF-8 (C2 A0), so trimming has to remove whole
    // characters; going byte by byte could cut into a letter. A no-break space between letters is
    // kept.
    const Case cases[] = {
        {"\u00a0Jan\u00a0", "Jan"}, {" \u2003Łęcka Nowak\t", "Łęcka Nowak"},
        {"a\u00a0b", "a\u00a0b"},   {"\u00a0", ""},
        {"żółw", "żółw"},
    };
    for (const auto& c : cases) EXPECT_EQ(trim_blanks(c.text), c.trimmed) << c.text;
    // Name parts are trimmed one by one and then joined with a space: the first name shrinks to
    // nothing, so the result is the joining space plus the surname. The blank PESEL adds no label.
    EXPECT_EQ(_get_patient_str({"\u00a0", "Kowalski\u00a0", "", "\u00a0"}), " Kowalski");
}

}  // namespace
}  // namespace kelvora::templates
