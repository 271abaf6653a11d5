/*
 * Checks scrubbed output against strings written out by hand, for plain text and for JSON records.
 * Most text cases are table rows of name, input and expected output that one parameterised test
 * feeds to clean_text; record rows go through anonymize_structure in the same way. Rows see the
 * whole scrubber and not a single pass, so an expected value also depends on which pass reaches
 * the text first. The remaining tests build large or deeply nested inputs, count the name lists
 * and try each form in them, add a known patient through ScrubContext, and count the tokens left
 * in scrubbed text.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "privacy/utils_rodo.h"

namespace kelvora {
namespace {

using Json = nlohmann::ordered_json;
// The tokens are held as std::string so that rows can join them to literals with +. The record
// rows, and the row named tokens_not_names, spell tokens out inside their literals instead, so a
// change to a token's text has to be made there too.
const std::string P(TOKEN_PERSONAL);
const std::string PESEL(TOKEN_PESEL);
// Stands for the label and the number together. "pesel 123456 789 01" becomes this token alone,
// while "PESEL 85010112345", with its digits joined, keeps its label and gets TOKEN_PESEL after
// it.
const std::string PESEL_L(TOKEN_PESEL_LABELLED);
const std::string TEL(TOKEN_PHONE);
const std::string EMAIL(TOKEN_EMAIL);
const std::string ADRES(TOKEN_ADDRESS);

// One row of a table. GoogleTest builds the test's name from the name field, so it must be
// non-empty, unique within its table and made of letters, digits and underscores.
struct TextCase {
    const char* name;
    std::string input;
    std::string expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// TextCase. Without it a failing row would be printed as the raw bytes of the struct.
void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

class CleanText : public ::testing::TestWithParam<TextCase> {};

// The whole output is compared, so a row also fails when text around a match changes or a second
// pass touches what the first one left. The input is added to the message because PrintTo gives
// only the name.
TEST_P(CleanText, Scrubs) {
    const TextCase& c = GetParam();
    EXPECT_EQ(clean_text(c.input), c.expected) << "input: " << c.input;
}

// Passed as the last argument of each CleanText table, so that a test can be picked by its row
// name instead of by an index that moves when rows are added.
std::string case_name(const ::testing::TestParamInfo<TextCase>& info) { return info.param.name; }

// Eleven joined digits go whatever their check digit: 12345678901 has the weighted sum 217, which
// calls for a final 3, and is still replaced. After a label the run is limited by length, blanks
// included. "1 2 3 4 5 6 7 8" is fifteen characters, so " 9 0 1" is left over. Five digits after
// six blanks, eleven characters in all, are taken, while five after one blank are not. A field
// holding only line breaks must stay as it is.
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

// The groups may be joined or parted by one blank, hyphen or no-break space. The country prefix
// goes with the number only across a single gap and with no digit before it. "+48  123456789"
// keeps "+48  " and "5+48 123456789" keeps "5+48 ", yet the nine digits are replaced both times. A
// fourth digit in a group, as in "1234-456-789", keeps the whole run.
INSTANTIATE_TEST_SUITE_P(
    Phone, CleanText,
    ::testing::Values(TextCase{"international_spaced", "+48 123 456 789", TEL},
                      TextCase{"international_joined_groups", "tel.+48 123456789", "tel." + TEL},
                      // Eleven digits in a row are a PESEL to the first pass, even after a plus.
                      TextCase{"international_no_gap_is_eleven_digits", "+48123456789",
                               "+" + PESEL},
                      TextCase{"hyphens", "123-456-789", TEL}, TextCase{"joined", "123456789", TEL},
                      // Three readings with their unit are no phone number.
                      TextCase{"three_readings", "RR 120 135 140 mmHg", "RR 120 135 140 mmHg"},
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

// A listed first name is replaced together with its neighbour, in either order, unless the
// neighbour is a title or a label such as "Pacjent". Even a kept pair can change: "Anna
// Pacjentka" comes out with its gap cut to one blank. Letters outside ASCII count as letters at a
// word's edge, so "Jané" is not "Jan" plus something else. "marka" is a form of Marek, which is
// why "nowa marka" goes although both words are ordinary ones.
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
        // "Janek" is no generated form and "Jan" ends at no boundary there; with a surname
        // after it the pair is still a person's.
        TextCase{"not_a_form", "Janek kowalski", "Janek kowalski"},
        TextCase{"not_a_form_before_a_surname", "Janek Kowalski", P},
        TextCase{"line_break_between", "Jan\nKowalski", P},
        TextCase{"upper_case_polish", "ŁUKASZ NOWAK", P},
        TextCase{"lower_case_polish", "łukasz żak", P},
        TextCase{"polish_letter_before_form", "Ęjan nowak", "Ęjan nowak"},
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

// These have nine digits like a mobile number, but grouped two, three, two and two, so the
// three-by-three shape does not cover them. Brackets and the +48 prefix go with the number. A
// separate digit group on either side, as in "1 22 123 45 67", marks a longer series and keeps all
// of it.
INSTANTIATE_TEST_SUITE_P(
    Landline, CleanText,
    ::testing::Values(
        TextCase{"brackets", "tel. (22) 123 45 67", "tel. " + TEL},
        TextCase{"brackets_no_blank", "(22)123 45 67.", TEL + "."},
        TextCase{"blanks", "22 123 45 67", TEL}, TextCase{"hyphens", "22 123-45-67", TEL},
        TextCase{"all_hyphens", "22-123-45-67", TEL}, TextCase{"lublin", "81 537 44 00", TEL},
        TextCase{"international", "+48 22 123 45 67", TEL},
        TextCase{"international_no_blank", "+4822 123 45 67", TEL},
        // Near-misses: an area code from 0, another grouping, a longer run of numbers.
        TextCase{"area_code_zero", "02 123 45 67", "02 123 45 67"},
        TextCase{"two_three_two", "22 123 45", "22 123 45"},
        TextCase{"more_digits_after", "22 123 45 67 8", "22 123 45 67 8"},
        TextCase{"digits_before", "1 22 123 45 67", "1 22 123 45 67"},
        TextCase{"wide_group", "22 1234 45 67", "22 1234 45 67"},
        TextCase{"date_and_time", "12.05.2024 12:30", "12.05.2024 12:30"}),
    case_name);

INSTANTIATE_TEST_SUITE_P(
    Email, CleanText,
    ::testing::Values(
        TextCase{"dotted_name", "jan.kowalski@wp.pl", EMAIL},
        TextCase{"in_sentence", "Pisać na: j.nowak_85+wyniki@poczta.onet.pl.",
                 "Pisać na: " + EMAIL + "."},
        TextCase{"hyphen_domain", "(a-b@przychodnia-zdrowie.com.pl)", "(" + EMAIL + ")"},
        TextCase{"two_addresses", "a@b.pl, c@d.eu", EMAIL + ", " + EMAIL},
        // Near-misses: no domain, no top-level part, a one-letter one, doubled dots, no user.
        TextCase{"no_domain", "wynik @ 12", "wynik @ 12"},
        TextCase{"no_dot", "jan@localhost", "jan@localhost"},
        TextCase{"short_top_level", "jan@wp.p", "jan@wp.p"},
        TextCase{"double_dot", "jan@wp..pl", "jan@wp..pl"}, TextCase{"no_user", "@wp.pl", "@wp.pl"},
        TextCase{"digit_top_level", "a@b.12", "a@b.12"}),
    case_name);

// House and flat numbers belong to the match: "al. Jana Pawła II 5 m. 3, Lublin" leaves only ",
// Lublin". After "ul." a capitalised name is enough, with or without a number. A postal code is
// two digits, a hyphen and three digits, so "12-3456" is no code. Its town may have two words, as
// in "Zielona Góra", but a second capitalised word is not taken blindly: "20-001 Lublin Poradnia"
// keeps "Poradnia".
INSTANTIATE_TEST_SUITE_P(
    Address, CleanText,
    ::testing::Values(
        TextCase{"street_flat", "ul. Lipowa 12/4", ADRES},
        TextCase{"avenue_patron_flat", "al. Jana Pawła II 5 m. 3, Lublin", ADRES + ", Lublin"},
        TextCase{"estate", "os. Słoneczne 7b", ADRES}, TextCase{"square", "pl. Wolności 1", ADRES},
        TextCase{"numbered_street", "ul. 3 Maja 15", ADRES},
        TextCase{"abbreviated_patron", "ul. gen. J. Bema 4a.", ADRES + "."},
        TextCase{"clinic_patron_without_number", "przy ul. Władysława Biegańskiego, Poradnia",
                 "przy " + ADRES + ", Poradnia"},
        TextCase{"hyphenated", "ul. Skłodowskiej-Curie 9 lok. 2", ADRES},
        TextCase{"postal_town", "00-950 Warszawa", ADRES},
        TextCase{"postal_two_word_town", "65-001 Zielona Góra.", ADRES + "."},
        TextCase{"postal_hyphenated_town", "43-300 Bielsko-Biała", ADRES},
        TextCase{"postal_nad", "32-600 Oświęcim nad Sołą", ADRES},
        TextCase{"postal_one_word_town_only", "20-001 Lublin Poradnia", ADRES + " Poradnia"},
        // Near-misses: an estate or a square needs its number; a code needs its town.
        TextCase{"estate_without_number", "3 os. Zalecenia", "3 os. Zalecenia"},
        TextCase{"lower_case_after_mark", "ul. lipowa", "ul. lipowa"},
        TextCase{"postal_without_town", "kod 00-950, poczta", "kod 00-950, poczta"},
        TextCase{"postal_lower_case_after", "12-345 mg", "12-345 mg"},
        TextCase{"order_number", "nr 12-3456 Warszawa", "nr 12-3456 Warszawa"},
        TextCase{"mark_inside_word", "Zul. Lipowa 12", "Zul. Lipowa 12"}),
    case_name);

// The dot of an initial is part of the match, so "Kowalski J., ordynator" continues straight with
// the comma. A title before the initial stays, as in "do dr A. Kamińskiej".
INSTANTIATE_TEST_SUITE_P(
    InitialsAndDiminutives, CleanText,
    ::testing::Values(TextCase{"initial_surname", "Konsultował J. Kowalski.",
                               "Konsultował " + P + "."},
                      TextCase{"surname_initial", "Kowalski J., ordynator", P + ", ordynator"},
                      TextCase{"initial_inflected", "do dr A. Kamińskiej", "do dr " + P},
                      // As with listed names, the word before goes with the pair.
                      TextCase{"diminutive", "dzwoniła Kasia Nowak", P},
                      TextCase{"diminutive_inflected", "z Zbyszkiem Kowalem", P},
                      TextCase{"diminutive_jurek", "Jurek Mazur", P},
                      TextCase{"diminutive_gosia", "Gosia Wrona", P},
                      // Near-misses: an initial before a word that is no surname, a surname-shaped
                      // word before a capital that begins a word, an adjective.
                      TextCase{"initial_common_word", "Wit. D. Zalecono", "Wit. D. Zalecono"},
                      TextCase{"surname_before_abbreviation", "Kowalski S.A.", "Kowalski S.A."},
                      TextCase{"initial_adjective", "A. Polska", "A. Polska"}),
    case_name);

// These first names are outside the list, so the evidence has to come from a role word before them
// or from a surname-like ending after them. A role word used in this way stays in the text: "córka
// Bogumiła Kamińska" keeps "córka". In listed_after_role the older pair rule acts instead, and
// there "córka" goes into the token together with "Anna". An ending alone is not enough, as "Brak
// Smak" shows.
INSTANTIATE_TEST_SUITE_P(
    NamesByContext, CleanText,
    ::testing::Values(
        TextCase{"daughter_pair", "córka Bogumiła Kamińska", "córka " + P},
        TextCase{"mrs_first_name", "Pani Genowefa przyszła", "Pani " + P + " przyszła"},
        TextCase{"son_inflected", "z synem Eugeniuszem Mazurem", "z synem " + P},
        TextCase{"carer", "opiekunka Leokadia Wrona, tel.", "opiekunka " + P + ", tel."},
        TextCase{"husband_line_break_stays", "mąż\nZgłosił", "mąż\nZgłosił"},
        TextCase{"pair_by_surname_shape", "podpisała Bronisława Kamińska", "podpisała " + P},
        TextCase{"pair_wicz", "Teodor Mickiewicz", P},
        TextCase{"pair_czyk_hyphen", "Genowefa Kowalczyk-Nowak", P},
        // Listed names keep their old rules; the role word stays either way.
        TextCase{"listed_after_role", "córka Anna przyszła", P + " przyszła"},
        // Near-misses: titles and institutions, adjectives, lower-case words, a title.
        TextCase{"mrs_doctor", "Pani Doktor zaleciła", "Pani Doktor zaleciła"},
        TextCase{"two_role_words", "żona Pacjenta zgłasza", "żona Pacjenta zgłasza"},
        TextCase{"patient_of_clinic", "pacjentka Poradni Kardiologicznej",
                 "pacjentka Poradni Kardiologicznej"},
        TextCase{"institution", "Szpital Wojewódzki", "Szpital Wojewódzki"},
        TextCase{"chamber", "Okręgowa Izba Lekarska", "Okręgowa Izba Lekarska"},
        TextCase{"eponym", "choroba Leśniowskiego-Crohna", "choroba Leśniowskiego-Crohna"},
        TextCase{"eponym_capitalised", "Choroba Leśniowskiego", "Choroba Leśniowskiego"},
        TextCase{"adjective", "Gabinet Lekarski", "Gabinet Lekarski"},
        TextCase{"short_ending", "Brak Smak", "Brak Smak"},
        TextCase{"lower_case_surname", "Genowefa kamińska", "Genowefa kamińska"}),
    case_name);

// Words that equal a name form but are the month, the verb, a patron, or a number that a label
// or a unit explains.
INSTANTIATE_TEST_SUITE_P(
    FalseHits, CleanText,
    ::testing::Values(TextCase{"since_may", "Dolegliwości nasilają się od maja",
                               "Dolegliwości nasilają się od maja"},
                      TextCase{"until_may", "do maja Kontrola", "do maja Kontrola"},
                      TextCase{"in_may", "w maju Kowalski", "w maju Kowalski"},
                      TextCase{"date_capitals", "15 MAJA 2024", "15 MAJA 2024"},
                      TextCase{"verb", "objawy mają charakter", "objawy mają charakter"},
                      TextCase{"name_maja_stays_a_name", "Maja Kowalska", P},
                      TextCase{"regon", "REGON: 123456789", "REGON: 123456789"},
                      TextCase{"nip", "NIP 123-456-789", "NIP 123-456-789"},
                      TextCase{"order", "Nr zlecenia: 600100200", "Nr zlecenia: 600100200"},
                      TextCase{"examination", "nr badania 600 100 200", "nr badania 600 100 200"},
                      TextCase{"card", "Nr karty 600100200", "Nr karty 600100200"},
                      TextCase{"other_label_is_a_phone", "kontakt: 600100200", "kontakt: " + TEL},
                      TextCase{"home_readings", "Domowe pomiary RR: 135 142 128 mmHg",
                               "Domowe pomiary RR: 135 142 128 mmHg"},
                      TextCase{"pulse_readings", "tętno 072 080 076/min", "tętno 072 080 076/min"},
                      TextCase{"readings_hyphens_are_a_phone", "135-142-128 mmHg", TEL + " mmHg"},
                      TextCase{"patron_of_hospital", "Szpital im. św. Łukasza w Tarnowie",
                               "Szpital im. św. Łukasza w Tarnowie"},
                      TextCase{"patron_pope", "Szpital im. Jana Pawła II Kowalski",
                               "Szpital im. Jana Pawła II Kowalski"},
                      TextCase{"patron_then_patient", "im. Mikołaja Kopernika; Jan Kowalski",
                               "im. Mikołaja Kopernika; " + P},
                      TextCase{"saint", "kościół św. Anny Nowak", "kościół św. Anny Nowak"}),
    case_name);

// Mixes several kinds of data in one text, so that a token written by one pass has to survive the
// others. The readings "130/85" and "98" must come through, and so must the title, the labels and
// the line break.
INSTANTIATE_TEST_SUITE_P(AllPasses, CleanText,
                         ::testing::Values(TextCase{
                             "clinical_note",
                             "Pacjentka Anna Nowak, PESEL 85010112345, tel. 600 100 200.\n"
                             "Skierowanie: dr Piotr Zieliński. RR 130/85, glukoza 98.",
                             "Pacjentka " + P + ", PESEL " + PESEL + ", tel. " + TEL +
                                 ".\nSkierowanie: dr " + P + ". RR 130/85, glukoza 98."}),
                         case_name);

// 3000 notes of 117 bytes plus filler make about 360 kB, enough for matches to meet many seams.
// Each note holds a joined and a grouped PESEL, a phone number and names in both orders.
TEST(CleanTextLongInput, LongDocumentScrubsLikeItsParts) {
    // Long texts are worked through in pieces; no match may be lost or split at a seam.
    const std::string note =
        "Pacjentka Anna Nowak (PESEL 85010112345), tel. 600 100 200; Kowalski, Jan.\n"
        "pesel: 850101 12345/lek. Piotr Zieliński/";
    // The two PESEL numbers differ on purpose: the joined one keeps its label, the grouped one is
    // swallowed with it. The closing slash keeps "Zieliński" from pairing with the "Pacjentka" of
    // the next note, so the expected text of the whole is the expected note repeated.
    const std::string expected = "Pacjentka " + P + " (PESEL " + PESEL + "), tel. " + TEL + "; " +
                                 P + ".\n" + PESEL_L + "/lek. " + P + "/";
    std::string text, want;
    for (int k = 0; k < 3000; ++k) {
        // Shift the seams around: a varying run of filler before each note.
        const std::string filler(static_cast<std::size_t>(k % 7), ' ');
        // The filler runs from zero to six blanks, so seven notes take 7 × 117 + 21 = 840 bytes
        // and their starts are unevenly spaced. The same filler goes into the expected text, which
        // means that runs of blanks between matches must be kept.
        text += filler + note;
        want += filler + expected;
    }
    EXPECT_EQ(clean_text(text), want);
}

// A megabyte with no white space offers no natural place to cut the text. It also holds one single
// word, so a scan that ran to the word's end from every letter would need time in the square of
// the length.
TEST(CleanTextLongInput, OneLineWithoutWhiteSpaceIsUnchanged) {
    const std::string letters(1 << 20, 'a');
    EXPECT_EQ(clean_text(letters), letters);
    // Here 800,000 bytes are full of name forms and digits, but dots and hyphens join them and no
    // blank does. None of it forms a pair, so nothing may be replaced.
    std::string mixed;
    for (int k = 0; k < 50000; ++k) mixed += "Jan.Kowalski-12.";
    EXPECT_EQ(clean_text(mixed), mixed);
}

TEST(ExpandPolishNames, FollowsTheInflectionRules) {
    struct Case {
        std::string name;
        std::set<std::string> forms;
    };
    // The forms come from endings put on mechanically, not from real grammar, so "Sylwiy" and
    // "Sylwiie" are expected. A final a is dropped and the endings added to "Sylwi". Marek loses
    // its e and gives "Mark" plus a, owi, iem and u. Daniel turns el into ł. Other names take the
    // endings on the full word. The sets are compared for equality, so an extra form fails as much
    // as a missing one.
    const Case cases[] = {
        {"Marek", {"Marek", "Marka", "Markowi", "Markiem", "Marku"}},
        {"Sylwia",
         {"Sylwia", "Sylwiy", "Sylwiie", "Sylwię", "Sylwią", "Sylwio", "Sylwii", "Sylwi"}},
        {"Daniel", {"Daniel", "Daniła", "Daniłowi", "Daniłem", "Daniłu"}},
        {"Jan", {"Jan", "Jana", "Janowi", "Janem", "Janu", "Janie", "Janiem"}},
        // Three letters (four bytes): too short for the -ek rule.
        {"Łek", {"Łek", "Łeka", "Łekowi", "Łekem", "Łeku", "Łekie", "Łekiem"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(_expand_polish_names({c.name}), c.forms) << c.name;
    }
}

// Copying into a set drops duplicates, so the first two counts are of distinct entries. The third
// depends on both the base names and the inflection rules: an edit to either can change 939, and
// the number then has to be updated knowingly.
TEST(NameLists, HaveTheirSizes) {
    EXPECT_EQ(std::set<std::string_view>(BASE_NAMES_DB.begin(), BASE_NAMES_DB.end()).size(), 142u);
    EXPECT_EQ(std::set<std::string_view>(SAFE_PREFIXES.begin(), SAFE_PREFIXES.end()).size(), 26u);
    EXPECT_EQ(FULL_NAMES_DB().size(), 939u);
}

// "Xyz" is a made-up word, so the match has to come from the form itself. The form is tried first
// and last, because separate passes handle the two orders. The whole string must become one token,
// comma and blank included.
TEST(NameLists, EveryFormIsFoundOnEitherSide) {
    for (const std::string& form : FULL_NAMES_DB()) {
        EXPECT_EQ(clean_text(form + " Xyz"), P) << form;
        EXPECT_EQ(clean_text("Xyz, " + form), P) << form;
    }
}

// With the name first, the pair is kept but the gap is still rewritten: " \n " becomes one blank.
// With the prefix first, the text comes back unchanged.
TEST(NameLists, SafePrefixesKeepThePair) {
    for (const std::string_view prefix : SAFE_PREFIXES) {
        const std::string word(prefix);
        EXPECT_EQ(clean_text(word + " Jan"), word + " Jan") << word;
        EXPECT_EQ(clean_text("Jan \n " + word), "Jan " + word) << word;
    }
}

// Input and expected value are JSON text. Both are parsed before use, so the raw strings may be
// wrapped over several lines without affecting the result.
struct RecordCase {
    const char* name;
    std::string input;
    std::string expected;
};

class AnonymizeStructure : public ::testing::TestWithParam<RecordCase> {};

TEST_P(AnonymizeStructure, Scrubs) {
    const RecordCase& c = GetParam();
    const Json input = Json::parse(c.input);
    // A copy made before the call, to show afterwards that the caller's record was left as it was.
    const Json before = input;
    // Comparing the dumped text checks the order of keys and the way numbers are written, as well
    // as the values.
    EXPECT_EQ(anonymize_structure(input).dump(), Json::parse(c.expected).dump());
    EXPECT_EQ(input, before) << "argument changed";
}

// A personal key is recognised inside a longer word and in any letter case, so "filename" and
// "PACJENT_NAZWISKO" both count. Its whole value is then replaced whatever its type: the number 5,
// a null, a list or an object. Under other keys only strings are scrubbed, at any depth, while
// numbers, booleans and nulls pass through. The top level need not be an object.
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

// A walk that called itself once per level would need 100,000 nested calls here. Arrays and
// objects alternate, so both kinds of container are covered.
TEST(AnonymizeStructureDeep, NestingDoesNotExhaustTheStack) {
    constexpr int DEPTH = 100000;
    Json value = "Jan Kowalski";
    for (int k = 0; k < DEPTH; ++k) {
        Json wrapper = k % 2 ? Json::array() : Json::object();
        // Each level is moved into its wrapper. A copy would itself descend through all the levels
        // built so far, which costs quadratic time and the very stack depth that the test is
        // about.
        if (k % 2) {
            wrapper.push_back(std::move(value));
        } else {
            // "uwagi" is not a personal key. Under one, the whole inner tree would be replaced by
            // a single token and the depth would not be tested.
            wrapper["uwagi"] = std::move(value);
        }
        value = std::move(wrapper);
    }
    const Json result = anonymize_structure(value);
    const Json* node = &result;
    // Wrapping started at the innermost value with k = 0, so the walk from the outside counts
    // down: the outermost level has k = 99999, which is odd and therefore an array. A pointer is
    // used because copying a node would copy everything beneath it.
    for (int k = DEPTH - 1; k >= 0; --k) {
        // ASSERT stops at the first wrong level. Going on would index a value of another type and
        // could report the same failure thousands of times.
        ASSERT_EQ(node->is_array(), k % 2 == 1) << k;
        ASSERT_EQ(node->size(), 1u);
        node = node->is_array() ? &(*node)[0] : &(*node)["uwagi"];
    }
    EXPECT_EQ(*node, P);
}

}  // namespace
}  // namespace kelvora

namespace kelvora {
namespace {

// The patient of the "Pacjent" box goes wherever the name, surname or PESEL stand, inflected,
// whatever list the name is or is not on; other people and lower-case words stay.
TEST(CleanTextPatient, TheBoxPatientGoesInEveryForm) {
    // The number's check digit is wrong: the weighted sum is 109, which calls for a final 1 and
    // not 5. The grouped "570315 12345" without a label therefore goes only because it is this
    // patient's. Names count without a partner, but need a capital first letter, and the masculine
    // "Wiśniewski" is treated as someone else.
    const ScrubContext who = ScrubContext::for_patient("Bożena", "Wiśniewska", "57031512345");
    const struct {
        std::string in, out;
    } cases[] = {
        {"Bożena Wiśniewska", P},
        {"pani Bożeny", "pani " + P},
        {"Stan Wiśniewskiej stabilny.", "Stan " + P + " stabilny."},
        {"z Bożeną Wiśniewską", "z " + P},
        {"BOŻENA WIŚNIEWSKA", P},
        {"PESEL 57031512345", "PESEL " + PESEL},
        {"nr 570315 12345", "nr " + PESEL},
        {"57031512345", PESEL},
        // Near-misses: a longer word, a lower-case word, another number, someone else.
        {"Bożenka", "Bożenka"},
        {"wiśniewska odmiana", "wiśniewska odmiana"},
        {"570315123456", "570315123456"},
        {"Wiśniewski przyszedł", "Wiśniewski przyszedł"},
    };
    for (const auto& c : cases) EXPECT_EQ(clean_text(c.in, who), c.out) << c.in;
}

TEST(CleanTextPatient, SurnameFormsAndEmptyBox) {
    // Each inflected surname is replaced on its own, with no first name near it, and the commas
    // between them keep three separate tokens.
    const ScrubContext who = ScrubContext::for_patient("Jan", "Kowalski", "");
    EXPECT_EQ(clean_text("u Kowalskiego, Kowalskiemu, Kowalskim", who),
              "u " + P + ", " + P + ", " + P);
    // Nothing typed: the scrubber behaves as without a patient.
    const ScrubContext none = ScrubContext::for_patient("", " ", "123");
    // A surname of blanks and a number of three digits both count as not given. Otherwise they
    // could match ordinary blanks and short numbers in the text.
    EXPECT_TRUE(none.empty());
    // The two calls are compared with each other and not with a literal, so the check holds
    // whatever the general rules do with a surname standing alone.
    EXPECT_EQ(clean_text("Wiśniewska zgłosiła", none), clean_text("Wiśniewska zgłosiła"));
    // A one-letter name is an initial: it does not make every "A" go.
    const ScrubContext initial = ScrubContext::for_patient("A", "Zając", "");
    // Dropping the one-letter first name must not drop the surname with it: "Zającowi" is still
    // recognised as a form of "Zając".
    EXPECT_EQ(clean_text("A jednak Zającowi lepiej", initial), "A jednak " + P + " lepiej");
}

// The patient has to reach the strings inside a record as well, while the number under "wiek"
// stays a number.
TEST(CleanTextPatient, RecordsCarryThePatientToo) {
    const ScrubContext who = ScrubContext::for_patient("Bożena", "Wiśniewska", "");
    const Json record = Json::parse(R"({"uwagi":"kontrola pani Bożeny","wiek":61})");
    EXPECT_EQ(anonymize_structure(record, who).dump(),
              Json::parse(R"({"uwagi":"kontrola pani [DANE_OSOBOWE]","wiek":61})").dump());
}

// The counts are taken from tokens already in the text, so the input has to be scrubbed first. The
// semicolon keeps the two people apart and gives two personal tokens instead of one. The summary
// has its own order of kinds: the names stand before the e-mail and the street in the text, but
// come last in it.
TEST(ScrubCountsTest, CountsTokensPerKind) {
    const ScrubCounts c = ScrubCounts::of_tokens(
        clean_text("PESEL 57031512345, 85010112345, tel. 600 100 200, Jan Kowalski; "
                   "Anna Nowak, a@b.pl, ul. Lipowa 1"));
    EXPECT_EQ(c.summary(), "2 × PESEL, 1 × TEL, 1 × EMAIL, 1 × ADRES, 2 × DANE_OSOBOWE");
    // Counts that are all zero give a word instead of an empty string.
    EXPECT_EQ(ScrubCounts{}.summary(), "brak");
}

}  // namespace
}  // namespace kelvora
