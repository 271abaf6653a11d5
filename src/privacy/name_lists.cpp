/*
 * Supplies the scrubber's vocabulary: lists of Polish words that steer what is taken for a person,
 * an address or a number, and functions that inflect names. The passes in utils_rodo.cpp fold the
 * word lists into hash tables once and compare whole words, ignoring case, so an inflected form
 * counts only if it is listed or generated. FULL_NAMES_DB expands the base names into case forms
 * and SCANNED_NAMES_DB adds the expanded diminutives. Surname endings and key fragments are
 * matched as parts of a word instead. A word bound for a hash table must take 2 to 16 bytes, or
 * building the tables throws.
 */
#include <cstddef>
#include <string>

#include "privacy/utils_rodo.h"

namespace kelvora {

// The size must equal the number of entries: a larger one would fill the rest with empty views,
// and the table built from the expanded names throws on a key shorter than two bytes.
const std::array<std::string_view, 142> BASE_NAMES_DB = {
    "Adam",     "Adrian",     "Agnieszka", "Aleksandra", "Alicja",    "Amelia",     "Andrzej",
    "Aneta",    "Angelika",   "Anna",      "Arkadiusz",  "Artur",     "Barbara",    "Bartosz",
    "Beata",    "Bogdan",     "Borys",     "Czesław",    "Dagmara",   "Damian",     "Daniel",
    "Danuta",   "Daria",      "Dariusz",   "Dawid",      "Dominik",   "Dominika",   "Dorota",
    "Edward",   "Edyta",      "Elżbieta",  "Emilia",     "Eryk",      "Ewa",        "Ewelina",
    "Filip",    "Grażyna",    "Grzegorz",  "Halina",     "Hanna",     "Helena",     "Henryk",
    "Hubert",   "Iga",        "Ignacy",    "Irena",      "Ireneusz",  "Iwona",      "Izabela",
    "Jacek",    "Jadwiga",    "Jakub",     "Jan",        "Janina",    "Jarosław",   "Jerzy",
    "Joanna",   "Jolanta",    "Józef",     "Julia",      "Justyna",   "Kacper",     "Kajetan",
    "Kamil",    "Kamila",     "Karolina",  "Katarzyna",  "Kazimierz", "Kinga",      "Klaudia",
    "Konrad",   "Kornelia",   "Krystyna",  "Krzysztof",  "Lena",      "Leszek",     "Lidia",
    "Liliana",  "Luiza",      "Łucja",     "Łukasz",     "Maciej",    "Magdalena",  "Maja",
    "Malwina",  "Małgorzata", "Marcin",    "Marek",      "Maria",     "Marian",     "Marianna",
    "Mariusz",  "Marlena",    "Marta",     "Mateusz",    "Michał",    "Mieczysław", "Milena",
    "Mirosław", "Monika",     "Nadia",     "Natalia",    "Natan",     "Nikola",     "Olaf",
    "Oliwia",   "Oskar",      "Patrycja",  "Paulina",    "Paweł",     "Piotr",      "Przemysław",
    "Rafał",    "Robert",     "Roksana",   "Roman",      "Ryszard",   "Sandra",     "Sebastian",
    "Sławomir", "Stanisław",  "Stefan",    "Sylwia",     "Szymon",    "Tadeusz",    "Teresa",
    "Tomasz",   "Tymon",      "Waldemar",  "Weronika",   "Wiesław",   "Wiktoria",   "Wioletta",
    "Witold",   "Władysław",  "Wojciech",  "Zbigniew",   "Zdzisław",  "Zenon",      "Zofia",
    "Zuzanna",  "Żaneta",
};

const std::array<std::string_view, 40> DIMINUTIVE_NAMES = {
    "Zbyszek", "Kasia",   "Gosia",  "Jurek",    "Basia",  "Asia",     "Iza",      "Hania",
    "Zosia",   "Marysia", "Krysia", "Jadzia",   "Madzia", "Małgosia", "Tomek",    "Bartek",
    "Wojtek",  "Staszek", "Józek",  "Kazik",    "Heniek", "Krzysiek", "Grzesiek", "Maciek",
    "Jacuś",   "Rysiek",  "Mietek", "Zdzisiek", "Władek", "Tadek",    "Mirek",    "Sławek",
    "Przemek", "Darek",   "Arek",   "Agusia",   "Joasia", "Kuba",     "Kubuś",    "Dorotka",
};

// A role word is a cue, not a name: context_name_at replaces the capitalised words after it and
// leaves the role word, so "pani Genowefa" becomes "pani [DANE_OSOBOWE]". Each case form needs its
// own entry because nothing inflects this list.
const std::vector<std::string_view> ROLE_WORDS = {
    "pan",       "pana",      "panu",       "panem",     "panie",      "pani",      "panią",
    "pacjent",   "pacjenta",  "pacjentowi", "pacjentem", "pacjencie",  "pacjentka", "pacjentki",
    "pacjentce", "pacjentkę", "pacjentką",  "córka",     "córki",      "córce",     "córkę",
    "córką",     "syn",       "syna",       "synowi",    "synem",      "synu",      "żona",
    "żony",      "żonie",     "żonę",       "żoną",      "mąż",        "męża",      "mężowi",
    "mężem",     "mężu",      "matka",      "matki",     "matce",      "matkę",     "matką",
    "ojciec",    "ojca",      "ojcu",       "ojcem",     "synowa",     "synowej",   "synową",
    "wnuk",      "wnuka",     "wnukowi",    "wnukiem",   "wnuczka",    "wnuczki",   "wnuczce",
    "wnuczkę",   "wnuczką",   "opiekun",    "opiekuna",  "opiekunowi", "opiekunem", "opiekunka",
    "opiekunki", "opiekunce", "opiekunkę",  "opiekunką", "brat",       "brata",     "bratem",
    "siostra",   "siostry",   "siostrą",    "zięć",      "zięcia",     "zięciem",   "teściowa",
    "teściowej", "teściową",  "sąsiadka",   "sąsiadki",  "sąsiad",     "sąsiada",
};

// first_name_end and surname_end both refuse these words, so they block either half of a name
// found by context. The list steers the context rules only: a form from SCANNED_NAMES_DB is paired
// with its neighbour without asking it.
const std::vector<std::string_view> NOT_A_FIRST_NAME = {
    "szpital",
    "szpitala",
    "szpitalu",
    "oddział",
    "oddziału",
    "poradnia",
    "poradni",
    "przychodnia",
    "przychodni",
    "klinika",
    "kliniki",
    "klinice",
    "centrum",
    "zakład",
    "zakładu",
    "instytut",
    "instytutu",
    "zespół",
    "zespołu",
    "choroba",
    "choroby",
    "objaw",
    "objawy",
    "skala",
    "skali",
    "test",
    "metoda",
    "ulica",
    "ulicy",
    "aleja",
    "alei",
    "plac",
    "osiedle",
    "gmina",
    "powiat",
    "województwo",
    "uniwersytet",
    "akademia",
    "wydział",
    "ośrodek",
    "dom",
    "gabinet",
    "praktyka",
    "rozpoznanie",
    "badanie",
    "wynik",
    "zalecenia",
    "zalecenie",
    "lek",
    "leki",
    "dieta",
    "doktor",
    "profesor",
    "dyrektor",
    "magister",
    "kierownik",
    "ordynator",
    "prezes",
    "komisja",
    "izba",
    "wojska",
    "armii",
    "fundacja",
    "stowarzyszenie",
    "spółdzielnia",
    "urząd",
    "sąd",
    "rada",
    "polska",
    "polski",
    "rzeczpospolita",
    "narodowy",
    "wojewódzki",
    "miejski",
    "powiatowy",
    "samodzielny",
    "publiczny",
    "niepubliczny",
    "kościół",
    "parafia",
    "stacja",
    "pogotowie",
    "apteka",
    "laboratorium",
    "pracownia",
    "przedszkole",
    "szkoła",
    "liceum",
    "technikum",
    "fundusz",
    "karta",
    "informacja",
    "skierowanie",
    "wypis",
    "epikryza",
    "ból",
    "stan",
    "ciśnienie",
    "dawka",
    "kontrola",
    "konsultacja",
    "wizyta",
    "porada",
    "zgoda",
    "pesel",
    "nip",
    "regon",
    "tel",
    "ekg",
    "rtg",
    "usg",
    "nfz",
    "poz",
    "ipz",
    "ipom",
    "rodo",
};

// Exceptions to SURNAME_ENDINGS. In "Hotel Warszawski" the second word ends in "ski", but its
// entry here makes surname_shaped answer false and the pair stays.
const std::vector<std::string_view> NOT_A_SURNAME = {
    "polski",           "polska",          "polskiego",     "polskiej",        "polskim",
    "polską",           "lekarski",        "lekarska",      "lekarskiego",     "lekarskiej",
    "lekarskim",        "lekarską",        "miejski",       "miejska",         "miejskiego",
    "miejskiej",        "wojewódzki",      "wojewódzka",    "wojewódzkiego",   "wojewódzkiej",
    "akademicki",       "akademicka",      "akademickiego", "uniwersytecki",   "uniwersytecka",
    "uniwersyteckiego", "uniwersyteckiej", "kliniczny",     "specjalistyczny", "śląski",
    "śląska",           "śląskiego",       "śląskiej",      "mazowiecki",      "mazowiecka",
    "mazowieckiego",    "mazowieckiej",    "warszawski",    "warszawska",      "warszawskiego",
    "warszawskiej",     "krakowski",       "krakowska",     "krakowskiego",    "krakowskiej",
    "morski",           "wiejski",         "ludzki",        "męski",           "żeński",
    "dziecięcy",        "społeczny",
};

// Compared byte by byte with the folded end of a word, so entries must be lower case and at least
// two bytes long, as the tail table reads their last two bytes. The word must be longer than the
// ending. Endings that start with "a" and take at most five bytes count only in words of five
// letters or more.
const std::vector<std::string_view> SURNAME_ENDINGS = {
    "ski",    "ska",   "skiego",  "skiej",   "skiemu",  "skim",   "ską",     "cki",     "cka",
    "ckiego", "ckiej", "ckiemu",  "ckim",    "cką",     "dzki",   "dzka",    "dzkiego", "dzkiej",
    "dzkim",  "dzką",  "wicz",    "wicza",   "wiczowi", "wiczem", "wiczu",   "wiczowa", "wiczowej",
    "czyk",   "czyka", "czykowi", "czykiem", "czak",    "czaka",  "czakiem", "cik",     "cika",
    "cikiem", "ak",    "aka",     "akowi",   "akiem",
};

// patron_mark accepts at most three bytes before the full stop, so a longer mark would never
// match; "św" already takes three, since "ś" is two bytes.
const std::vector<std::string_view> PATRON_MARKS = {"im", "św", "bł"};

const std::vector<std::string_view> NAME_ABBREVIATIONS = {
    "św", "bł", "ks", "gen", "prof", "dr", "hab", "kard", "abp", "bp", "płk", "mjr", "kpt", "marsz",
};

// One of these right before a nine-digit number keeps scrub_phone from replacing it: in "Nr
// zlecenia: 123 456 789" the blank and colon are stepped over and "zlecenia" is found. The name
// passes also refuse to take a label as a surname.
const std::vector<std::string_view> NUMBER_LABELS = {
    "regon", "nip",     "zlecenia",  "badania",    "karty",  "skierowania", "recepty",
    "konta", "faktury", "dokumentu", "zamówienia", "próbki", "zlecenie",    "badanie",
};

// A unit after three blank-separated groups of three digits marks them as measurements, so the
// phone pass leaves them. The signs % and / are tested in readings_with_unit itself.
const std::vector<std::string_view> READING_UNITS = {
    "mmhg", "mm", "mg", "mmol", "ud", "bpm", "kg", "cm", "ml", "mcg", "ug", "min", "ms", "uderzeń",
};

// Decides in postal_end whether a second capitalised word belongs to the town. "65-001 Zielona
// Góra" is taken whole because "zielona" is listed, while in "00-950 Warszawa Tel" the match ends
// after "Warszawa".
const std::vector<std::string_view> TOWN_FIRST_WORDS = {
    "nowy",    "nowa",      "nowe",      "stary",   "stara",   "stare",
    "zielona", "biała",     "jelenia",   "ruda",    "dąbrowa", "ostrów",
    "gorzów",  "piotrków",  "tomaszów",  "mińsk",   "kamień",  "grodzisk",
    "stalowa", "skarżysko", "starogard", "wysokie", "środa",   "aleksandrów",
};

// Compared as whole words, not as beginnings. One standing before a listed name is kept: in
// "Pacjent Jan Kowalski" the pair "Pacjent Jan" is passed over, and the next pass replaces "Jan
// Kowalski".
const std::array<std::string_view, 26> SAFE_PREFIXES = {
    "DR",      "EDM",     "LEK",     "MGR",       "PAN",         "BRAT",        "DATA",
    "PANI",    "PIEL",    "WYNIK",   "DOKTOR",    "LEKARZ",      "PODPIS",      "BADANIE",
    "GODZINA", "PACJENT", "SIOSTRA", "ZGODNIE",   "PACJENTKA",   "KONSULTACJA", "SKIEROWANIE",
    "POŁ",     "ZLECIŁ",  "WYKONAŁ", "KIERUJĄCY", "AUTORYZOWAŁ",
};

// is_personal_key looks for these anywhere inside a key whose A-Z it has lowered, so entries must
// be lower case; "name" alone already hits "patientName". A hit replaces the whole value, nested
// objects included.
const std::array<std::string_view, 19> PERSONAL_KEY_FRAGMENTS = {
    "name",       "surname",       "imie",  "nazwisko", "lastname", "firstname", "pesel",
    "patient_id", "identyfikator", "adres", "address",  "miasto",   "city",      "ulica",
    "street",     "telefon",       "phone", "email",    "e-mail",
};

namespace {

bool ends_with(const std::string& s, std::string_view tail) {
    // The size test comes first so that the subtraction cannot wrap below zero.
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Length in letters, not bytes: "Łucja" has five.
std::size_t letter_count(const std::string& s) {
    std::size_t n = 0;
    // UTF-8 continuation bytes have the top bits 10 and are skipped: "Łucja" is six bytes, and its
    // second, 0x81, masked with 0xC0 gives 0x80, so five are counted.
    for (const char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

}  // namespace

// Picks the case endings from the end of each name alone and keeps the name itself. Some results
// are no real word ("Juliy"). The loop reads names while inserting into the copy, so no generated
// form is inflected again.
std::set<std::string> _expand_polish_names(const std::set<std::string>& names) {
    std::set<std::string> out = names;
    for (const std::string& name : names) {
        if (ends_with(name, "a")) {
            const std::string s = name.substr(0, name.size() - 1);
            // "Anna" gives Anny, Annie, Annę, Anną and Anno.
            for (const char* tail : {"y", "ie", "ę", "ą", "o"}) out.insert(s + tail);
            // Names in "ia" differ in how many i's they keep, so both spellings are added: "Julia"
            // needs "Julii", "Kasia" needs "Kasi".
            if (ends_with(name, "ia")) {
                const std::string t = name.substr(0, name.size() - 2);
                out.insert(t + "ii");
                out.insert(t + "i");
            }
        } else if (ends_with(name, "ek") && letter_count(name) > 3) {
            // The e drops out: "Marek" gets the stem "Mark", then Marka, Markowi, Markiem and
            // Marku. The length limit counts letters, so a two-byte Polish letter does not push a
            // three-letter name over it.
            const std::string s = name.substr(0, name.size() - 2) + "k";
            for (const char* tail : {"a", "owi", "iem", "u"}) out.insert(s + tail);
        } else if (ends_with(name, "el") && letter_count(name) > 3) {
            const std::string s = name.substr(0, name.size() - 2) + "ł";
            for (const char* tail : {"a", "owi", "em", "u"}) out.insert(s + tail);
        } else {
            // Both "em" and "iem" are added because the final consonant is not examined: "Jan"
            // needs "Janem", "Henryk" needs "Henrykiem".
            for (const char* tail : {"a", "owi", "em", "u", "ie", "iem"}) out.insert(name + tail);
        }
    }
    return out;
}

// Joins the noun forms with the adjective ones. for_patient calls it once per run of letters, so
// the halves of a hyphenated surname are expanded separately.
std::set<std::string> surname_forms(const std::string& surname) {
    std::set<std::string> out = _expand_polish_names({surname});
    // Adjective surnames decline as adjectives: Kowalski, Kowalskiego, Kowalskiemu, Kowalskim;
    // Kowalska, Kowalskiej, Kowalską.
    if (ends_with(surname, "i") || ends_with(surname, "y")) {
        for (const char* tail : {"ego", "emu", "m"}) out.insert(surname + tail);
    } else if (ends_with(surname, "a")) {
        const std::string stem = surname.substr(0, surname.size() - 1);
        // After k or g Polish spelling puts an i before "ej": "Kowalska" has the stem "Kowalsk"
        // and gives "Kowalskiej", while "Zielona" gives "Zielonej".
        const bool soft = ends_with(stem, "k") || ends_with(stem, "g");
        out.insert(stem + (soft ? "iej" : "ej"));
        out.insert(stem + "ą");
    }
    return out;
}

const std::set<std::string>& FULL_NAMES_DB() {
    // Built on the first call and shared from then on; concurrent first callers wait until it is
    // complete.
    static const std::set<std::string> full =
        _expand_polish_names(std::set<std::string>(BASE_NAMES_DB.begin(), BASE_NAMES_DB.end()));
    return full;
}

}  // namespace kelvora

namespace kelvora {

const std::set<std::string>& SCANNED_NAMES_DB() {
    static const std::set<std::string> all = [] {
        // A copy, so that FULL_NAMES_DB stays free of diminutives.
        std::set<std::string> out = FULL_NAMES_DB();
        // Only the diminutives are expanded here: the copied set already holds case forms, and
        // inflecting it again would turn "Anny" into "Annya".
        const std::set<std::string> diminutives = _expand_polish_names(
            std::set<std::string>(DIMINUTIVE_NAMES.begin(), DIMINUTIVE_NAMES.end()));
        out.insert(diminutives.begin(), diminutives.end());
        return out;
    }();
    return all;
}

}  // namespace kelvora
