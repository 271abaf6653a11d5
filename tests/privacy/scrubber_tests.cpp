/*
 * Checks that personal data is replaced by fixed tokens in free text and in JSON records, while
 * clinical values and near misses stay as they are. The text tests feed rows of input and expected
 * output through one shared check of clean_text, grouped by the kind of data to be found. Further
 * tests use very long inputs, pin the inflected name forms and list sizes, and try the listed
 * names and prefixes on both sides of a pair. The record tests do the same for
 * anonymize_structure, which also hides values by key, must leave its argument alone and has to
 * cope with deep nesting.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "privacy/utils_rodo.h"

namespace kelvora {
namespace {

using Json = nlohmann::ordered_json;
// Held as std::string so that the expected texts below can be joined from literals and tokens with
// +. The labelled PESEL token replaces the label and the number together; the plain one replaces
// just the digits.
const std::string P(TOKEN_PERSONAL);
const std::string PESEL(TOKEN_PESEL);
const std::string PESEL_L(TOKEN_PESEL_LABELLED);
const std::string TEL(TOKEN_PHONE);

// The name ends up in the test's own name, so GoogleTest needs it to be non-empty, unique within
// its group and made of ASCII letters, digits and underscores.
struct TextCase {
    const char* name;
    std::string input;
    std::string expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// TextCase. A failing case is then shown by its name and not as a dump of the struct's bytes.
void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

// The groups below all instantiate this one fixture under different prefixes, so a case name may
// recur in another group but not within its own.
class CleanText : public ::testing::TestWithParam<TextCase> {};

// Compares whole strings byte for byte, so text around a match that is lost, added or re-spaced
// fails a case just as a missed match does.
TEST_P(CleanText, Scrubs) {
    const TextCase& c = GetParam();
    EXPECT_EQ(clean_text(c.input), c.expected) << "input: " << c.input;
}

// Replaces the default numbering: the first Pesel case runs as Pesel/CleanText.Scrubs/empty
// instead of ending in /0, which lets a filter pick it by name.
std::string case_name(const ::testing::TestParamInfo<TextCase>& info) { return info.param.name; }

// Bare numbers need exactly eleven digits; ten or twelve stay. After a label, blanks and hyphens
// count towards the length too: six blanks and five digits make eleven characters, enough for a
// match. At most 15 are taken, so from "1 2 3 4 5 6 7 8 9 0 1" the eight digits and seven blanks
// up to 8 go and " 9 0 1" is left. Line breaks do not count, which keeps a blank field whole. The
// literal with \xff is split because a hex escape would swallow the digits after it.
INSTANTIATE_TEST_SUITE_P(
    Pesel, CleanText,
    ::testing::Values(
        TextCase{"empty", "", ""}, TextCase{"bare", "12345678901", PESEL},
        TextCase{"in_sentence", "nr 12345678901.", "nr " + PESEL + "."},
        TextCase{"labelled_taken_by_first_pass", "PESEL: 12345678901", PESEL_L},
        TextCase{"labelled_spaced", "pesel 123456 789 01", PESEL_L},
        TextCase{"labelled_hyphens_no_space", "Pesel:123-456-789-01 ok", PESEL_L + " ok"},
        TextCase{"labelled_at_most_15", "PESEL 1 2 3 4 5 6 7 8 9 0 1", PESEL_L + " 9 0 1"},
        TextCase{"labelled_borrows_separator_space", "PESEL      12345", PESEL_L},
        TextCase{"labelled_too_short", "PESEL: 12345 x", "PESEL: 12345 x"},
        TextCase{"labelled_keeps_line_break", "PESEL: 850101 12345\nWynik", PESEL_L + "\nWynik"},
        TextCase{"labelled_blank_field_untouched", "PESEL:\n\n\n\n\n\n\n\n\n\n\n\nWiek",
                 "PESEL:\n\n\n\n\n\n\n\n\n\n\n\nWiek"},
        TextCase{"twelve_digits_untouched", "123456789012", "123456789012"},
        TextCase{"ten_digits_untouched", "1234567890", "1234567890"},
        TextCase{"digits_around_invalid_bytes",
                 "\xff"
                 "12345678901\xfe",
                 "\xff" + PESEL + "\xfe"}),
    case_name);

// Nine digits match when joined or split three by three with one blank, no-break space or hyphen
// between groups, so three blood pressure readings in a row count as a phone number too. A doubled
// gap or a fourth digit in the first group prevents the match. When the +48 prefix does not fit,
// because two blanks follow it or a digit stands before it, the prefix stays and the nine digits
// are still replaced on their own.
INSTANTIATE_TEST_SUITE_P(
    Phone, CleanText,
    ::testing::Values(TextCase{"international_spaced", "+48 123 456 789", TEL},
                      TextCase{"international_joined_groups", "tel.+48 123456789", "tel." + TEL},
                      // Eleven digits in a row are a PESEL to the first pass, even after a plus.
                      TextCase{"international_no_gap_is_eleven_digits", "+48123456789",
                               "+" + PESEL},
                      TextCase{"hyphens", "123-456-789", TEL}, TextCase{"joined", "123456789", TEL},
                      TextCase{"three_readings", "RR 120 135 140 mmHg", "RR " + TEL + " mmHg"},
                      TextCase{"no_break_space",
                               "123\xc2\xa0"
                               "456\xc2\xa0"
                               "789",
                               TEL},
                      TextCase{"double_gap_untouched", "123  456 789", "123  456 789"},
                      TextCase{"double_hyphen_untouched", "123--456-789", "123--456-789"},
                      TextCase{"digit_after_untouched", "1234-456-789", "1234-456-789"},
                      TextCase{"prefix_with_two_spaces", "+48  123456789", "+48  " + TEL},
                      TextCase{"prefix_after_digit", "5+48 123456789", "5+48 " + TEL}),
    case_name);

// A pair is a known first-name form beside another word, in either order. In "nowa marka leku" the
// word "marka" is also a form of Marek, so it goes together with "nowa". Letters outside ASCII
// must count as part of a word, or "Jan" would be found inside "Janą" and "Jané". Labels and
// titles are kept, but the gap between a name and a label after it shrinks to one blank. Bytes
// that are not valid UTF-8 pass through unchanged.
INSTANTIATE_TEST_SUITE_P(
    Names, CleanText,
    ::testing::Values(
        TextCase{"name_surname", "Jan Kowalski", P},
        TextCase{"surname_comma_name", "Kowalski, Jan", P},
        TextCase{"label_before_pair", "Pacjent Jan Kowalski", "Pacjent " + P},
        TextCase{"title_before_pair", "Dr Anna Nowak", "Dr " + P},
        TextCase{"title_alone_kept", "Dr Anna", "Dr Anna"},
        TextCase{"label_after_name_gap_reduced", "Anna  Pacjentka", "Anna Pacjentka"},
        TextCase{"label_after_name_line_break", "Anna\n\tPACJENTKA", "Anna PACJENTKA"},
        // The surname after a first name that the surname-before-name pass took goes with it.
        TextCase{"inflected_form", "z Janem Kowalskim", P},
        TextCase{"two_first_names", "Anna Maria Kowalska", P},
        TextCase{"lower_case_form", "nowa marka leku", P + " leku"},
        TextCase{"not_a_form", "Janek Kowalski", "Janek Kowalski"},
        TextCase{"line_break_between", "Jan\nKowalski", P},
        TextCase{"upper_case_polish", "ŁUKASZ NOWAK", P},
        TextCase{"lower_case_polish", "łukasz żak", P},
        TextCase{"polish_letter_before_form", "Ęjan Nowak", "Ęjan Nowak"},
        TextCase{"polish_letter_after_form", "Nowak Janą", "Nowak Janą"},
        TextCase{"other_script_letter_after_form", "Nowak Jané", "Nowak Jané"},
        TextCase{"abbreviation_dot", "lek. Jan Kowalski", "lek. " + P},
        TextCase{"lower_case_title", "pani Anna Nowak", "pani " + P},
        TextCase{"consumed_form_not_reused", "Kowalski Jan anna", P + " anna"},
        TextCase{"capitalised_word_after_consumed_form", "Kowalski Jan Anna", P},
        TextCase{"invalid_bytes_kept", "\xff\xfeJan Kowalski \xc5", "\xff\xfe" + P + " \xc5"},
        TextCase{"truncated_letter_ends_word", "Jan Kowalsk\xc5", P + "\xc5"},
        TextCase{"tokens_not_names", "Jan [TEL] Anna [DANE_OSOBOWE]",
                 "Jan [TEL] Anna [DANE_OSOBOWE]"}),
    case_name);

// A surname survived after a first name that the surname-before-name pass had consumed with the
// word before it ("pacjenta Jan Kowalski" gave "[DANE_OSOBOWE] Kowalski").
INSTANTIATE_TEST_SUITE_P(
    SurnameAfterConsumedName, CleanText,
    ::testing::Values(
        TextCase{"after_a_word", "pacjenta Jan Kowalski", P},
        TextCase{"inflected_pair", "z córką Anną Kowalską", "z " + P},
        TextCase{"in_a_sentence", "Rozmowa z synem Piotrem Nowakiem, bez zmian.",
                 "Rozmowa z " + P + ", bez zmian."},
        TextCase{"second_first_name_then_surname", "z Anną Marią Kowalską", P},
        TextCase{"tab_between", "pacjenta Jan\tKowalski", P},
        TextCase{"double_surname_first_part", "pacjenta Jan Kowalski-Nowak", P + "-Nowak"},
        // Only a capitalised word that ends at a word boundary and is no safe prefix.
        TextCase{"lower_case_word_stays", "pacjenta Jan przyjęto", P + " przyjęto"},
        // A lower-case form is mostly a common word: it takes no capitalised word with it.
        TextCase{"lower_case_form_takes_nothing_more", "nowa marka Holter", P + " Holter"},
        TextCase{"safe_prefix_stays", "z Janem Lekarz rodzinny", P + " Lekarz rodzinny"},
        TextCase{"digit_after_stays", "pacjenta Jan Kowalski5", P + " Kowalski5"},
        TextCase{"line_break_stays", "pacjenta Jan\nKowalski", P + "\nKowalski"},
        TextCase{"line_break_stays_too", "z Janem\nZalecenia", P + "\nZalecenia"}),
    case_name);

// Unlabelled PESEL numbers in groups survived whole, and a labelled one spaced digit by digit
// was replaced in part. Groups of the usual shapes go when the check digit is valid.
INSTANTIATE_TEST_SUITE_P(
    GroupedPesel, CleanText,
    ::testing::Values(
        TextCase{"six_five_blank", "820723 87959", PESEL},
        TextCase{"six_five_hyphen", "nr 690102-19462.", "nr " + PESEL + "."},
        TextCase{"three_three_three_two", "(820 723 879 59)", "(" + PESEL + ")"},
        TextCase{"two_two_two_five", "ur. 82 07 23 87959 r.", "ur. " + PESEL + " r."},
        TextCase{"mixed_separators", "82-07-23 87959", PESEL},
        TextCase{"labelled_digit_by_digit", "PESEL: 4 4 0 9 0 3 3 2 3 0 2", PESEL_L},
        TextCase{"labelled_digit_by_digit_sentence", "pesel 4 4 0 9 0 3 3 2 3 0 2, wiek 82",
                 PESEL_L + ", wiek 82"},
        TextCase{"labelled_grouped_as_before", "PESEL 820723 87959", PESEL_L},
        // An invalid check digit, another shape, a longer group or a doubled gap: left alone.
        TextCase{"invalid_check_digit", "820723 87950", "820723 87950"},
        TextCase{"invalid_digit_by_digit", "PESEL 1 2 3 4 5 6 7 8 9 0 1", PESEL_L + " 9 0 1"},
        TextCase{"four_seven", "8207 2387959", "8207 2387959"},
        TextCase{"longer_second_group", "820723 879590", "820723 879590"},
        TextCase{"digit_group_before", "1 820723 87959", "1 820723 87959"},
        TextCase{"digit_group_after", "820723 87959 1", "820723 87959 1"},
        TextCase{"double_blank", "820723  87959", "820723  87959"},
        TextCase{"nine_digits_are_a_phone", "820 723 879", TEL},
        TextCase{"date", "2026-12-21 12:30", "2026-12-21 12:30"},
        TextCase{"blood_pressure", "RR 120/80 mmHg, tętno 72", "RR 120/80 mmHg, tętno 72"}),
    case_name);

// Runs the kinds of match together to show that they do not disturb each other. The eleven joined
// digits are replaced alone, so the label stays as "PESEL " and the labelled token does not
// appear. "Pacjentka" and "dr" survive beside the names, and 130/85 and 98 are left as readings.
INSTANTIATE_TEST_SUITE_P(AllPasses, CleanText,
                         ::testing::Values(TextCase{
                             "clinical_note",
                             "Pacjentka Anna Nowak, PESEL 85010112345, tel. 600 100 200.\n"
                             "Skierowanie: dr Piotr Zieliński. RR 130/85, glukoza 98.",
                             "Pacjentka " + P + ", PESEL " + PESEL + ", tel. " + TEL +
                                 ".\nSkierowanie: dr " + P + ". RR 130/85, glukoza 98."}),
                         case_name);

TEST(CleanTextLongInput, LongDocumentScrubsLikeItsParts) {
    // Long texts are worked through in pieces; no match may be lost or split at a seam.
    const std::string note =
        "Pacjentka Anna Nowak (PESEL 85010112345), tel. 600 100 200; Kowalski, Jan.\n"
        "pesel: 850101 12345/lek. Piotr Zieliński/";
    // Both PESEL outcomes occur here: joined digits keep their label, while "850101 12345" is
    // split by a blank and goes with its label as one token. The closing slash keeps the last
    // surname apart from the next note, even when no filler follows.
    const std::string expected = "Pacjentka " + P + " (PESEL " + PESEL + "), tel. " + TEL + "; " +
                                 P + ".\n" + PESEL_L + "/lek. " + P + "/";
    std::string text, want;
    // The filler runs from 0 to 6 blanks, so seven notes add 21 bytes between them and the
    // distance from one note to the next keeps changing. A cut at a fixed size therefore falls on
    // different places in the note.
    for (int k = 0; k < 3000; ++k) {
        // Shift the seams around: a varying run of filler before each note.
        const std::string filler(static_cast<std::size_t>(k % 7), ' ');
        text += filler + note;
        want += filler + expected;
    }
    EXPECT_EQ(clean_text(text), want);
}

// The first input is 1,048,576 letters in one word. The second is 16 bytes repeated 50,000 times,
// 800,000 in all; it holds "Jan" next to "Kowalski", but a dot is no gap between the words of a
// pair, and 12 is too short for a number.
TEST(CleanTextLongInput, OneLineWithoutWhiteSpaceIsUnchanged) {
    const std::string letters(1 << 20, 'a');
    EXPECT_EQ(clean_text(letters), letters);
    std::string mixed;
    for (int k = 0; k < 50000; ++k) mixed += "Jan.Kowalski-12.";
    EXPECT_EQ(clean_text(mixed), mixed);
}

// Endings are attached by rule, not looked up. Marek drops "ek" and takes "ka", "kowi", "kiem" and
// "ku"; Daniel turns "el" into "ł" before its endings; Sylwia drops the final "a" first. Jan shows
// the endings for other names.
TEST(ExpandPolishNames, FollowsTheInflectionRules) {
    struct Case {
        std::string name;
        std::set<std::string> forms;
    };
    const Case cases[] = {
        {"Marek", {"Marek", "Marka", "Markowi", "Markiem", "Marku"}},
        {"Sylwia",
         {"Sylwia", "Sylwiy", "Sylwiie", "Sylwię", "Sylwią", "Sylwio", "Sylwii", "Sylwi"}},
        {"Daniel", {"Daniel", "Daniła", "Daniłowi", "Daniłem", "Daniłu"}},
        {"Jan", {"Jan", "Jana", "Janowi", "Janem", "Janu", "Janie", "Janiem"}},
        // Three letters (four bytes): too short for the -ek rule.
        {"Łek", {"Łek", "Łeka", "Łekowi", "Łekem", "Łeku", "Łekie", "Łekiem"}},
    };
    // Sets are compared in full, so an extra form fails as well as a missing one, and mechanical
    // results such as "Sylwiie" belong to the expected output.
    for (const Case& c : cases) {
        EXPECT_EQ(_expand_polish_names({c.name}), c.forms) << c.name;
    }
}

// The first two lists go through a set, so the numbers count distinct entries and a name entered
// twice does not raise them. A deliberate change to a list or an inflection rule needs new numbers
// here.
TEST(NameLists, HaveTheirSizes) {
    EXPECT_EQ(std::set<std::string_view>(BASE_NAMES_DB.begin(), BASE_NAMES_DB.end()).size(), 142u);
    EXPECT_EQ(std::set<std::string_view>(SAFE_PREFIXES.begin(), SAFE_PREFIXES.end()).size(), 26u);
    EXPECT_EQ(FULL_NAMES_DB().size(), 939u);
}

// Tries each form as the first word and, after a comma, as the second, since the two orders can
// fail separately. The form is printed on failure because the loop gives no other hint which one
// broke.
TEST(NameLists, EveryFormIsFoundOnEitherSide) {
    for (const std::string& form : FULL_NAMES_DB()) {
        EXPECT_EQ(clean_text(form + " Xyz"), P) << form;
        EXPECT_EQ(clean_text("Xyz, " + form), P) << form;
    }
}

// Each prefix must shield the name beside it on both sides. When the prefix comes second, the gap
// of blank, line break and blank comes back as a single blank.
TEST(NameLists, SafePrefixesKeepThePair) {
    for (const std::string_view prefix : SAFE_PREFIXES) {
        // A string_view cannot be joined to a literal with +, hence the copy.
        const std::string word(prefix);
        EXPECT_EQ(clean_text(word + " Jan"), word + " Jan") << word;
        EXPECT_EQ(clean_text("Jan \n " + word), "Jan " + word) << word;
    }
}

// Input and expected are JSON text that the test parses, so line breaks and indentation inside the
// raw literals have no effect on the comparison.
struct RecordCase {
    const char* name;
    std::string input;
    std::string expected;
};

class AnonymizeStructure : public ::testing::TestWithParam<RecordCase> {};

// The results are compared as dumps, which also pins key order and number type: 54 and 54.0 are
// equal under == but print differently. The copy made before the call shows whether the argument
// was altered.
TEST_P(AnonymizeStructure, Scrubs) {
    const RecordCase& c = GetParam();
    const Json input = Json::parse(c.input);
    const Json before = input;
    EXPECT_EQ(anonymize_structure(input).dump(), Json::parse(c.expected).dump());
    EXPECT_EQ(input, before) << "argument changed";
}

// A personal key is recognised inside a longer one and in either letter case, and its value is
// replaced whole, whether number, array, object or null. Under other keys, texts are scrubbed in
// place at each level and numbers, booleans and nulls stay, as with "wiek" at 54.
INSTANTIATE_TEST_SUITE_P(
    Records, AnonymizeStructure,
    ::testing::Values(
        RecordCase{"keys_by_substring",
                   R"({"filename":"a.pdf","Ethnicity":5,"wiek":54,"uwagi":"Jan Kowalski"})",
                   R"({"filename":"[DANE_OSOBOWE]","Ethnicity":"[DANE_OSOBOWE]","wiek":54,
                       "uwagi":"[DANE_OSOBOWE]"})"},
        RecordCase{"personal_key_hides_containers",
                   R"({"PACJENT_NAZWISKO":["Nowak"],"adres_zamieszkania":{"kod":"00-001"},
                       "E-Mail":null})",
                   R"({"PACJENT_NAZWISKO":"[DANE_OSOBOWE]",
                       "adres_zamieszkania":"[DANE_OSOBOWE]","E-Mail":"[DANE_OSOBOWE]"})"},
        RecordCase{"nested_texts",
                   R"({"wyniki":[{"opis":"tel 123456789","n":1.5},["Anna Nowak",null,true]]})",
                   R"({"wyniki":[{"opis":"tel [TEL]","n":1.5},["[DANE_OSOBOWE]",null,true]]})"},
        RecordCase{"key_order_kept", R"({"z":1,"imie":"A","a":"Jan Nowak","m":[]})",
                   R"({"z":1,"imie":"[DANE_OSOBOWE]","a":"[DANE_OSOBOWE]","m":[]})"},
        RecordCase{"booleans_unchanged", R"({"dm":true,"ckd":false,"x":[false]})",
                   R"({"dm":true,"ckd":false,"x":[false]})"},
        RecordCase{"text_value", R"("PESEL 12345678901")", R"("PESEL [USUNIĘTO_PESEL]")"},
        RecordCase{"number_value", "3.25", "3.25"}, RecordCase{"null_value", "null", "null"},
        RecordCase{"empty_object", "{}", "{}"}),
    [](const ::testing::TestParamInfo<RecordCase>& info) { return info.param.name; });

// The nested value is built, scrubbed and then walked with a pointer. Comparing dumps or using ==
// would recurse once per level inside the JSON library and could run out of stack in the test
// itself.
TEST(AnonymizeStructureDeep, NestingDoesNotExhaustTheStack) {
    constexpr int DEPTH = 100000;
    Json value = "Jan Kowalski";
    for (int k = 0; k < DEPTH; ++k) {
        // Even levels are objects and odd ones arrays, so both kinds of container are covered. The
        // innermost, k = 0, is an object and the outermost, k = 99999, an array.
        Json wrapper = k % 2 ? Json::array() : Json::object();
        if (k % 2) {
            // Moving is essential: a copy at each level would recurse through all inner levels and
            // add up to about five billion node copies.
            wrapper.push_back(std::move(value));
        } else {
            // "uwagi" is not a personal key; a personal one would turn everything below it into a
            // single token and end the nesting there.
            wrapper["uwagi"] = std::move(value);
        }
        value = std::move(wrapper);
    }
    const Json result = anonymize_structure(value);
    const Json* node = &result;
    // Counts down because the level added last is the outermost. The fatal asserts stop the walk
    // before a node of the wrong kind or size is indexed.
    for (int k = DEPTH - 1; k >= 0; --k) {
        ASSERT_EQ(node->is_array(), k % 2 == 1) << k;
        ASSERT_EQ(node->size(), 1u);
        node = node->is_array() ? &(*node)[0] : &(*node)["uwagi"];
    }
    EXPECT_EQ(*node, P);
}

}  // namespace
}  // namespace kelvora
