/*
 * Holds the word lists that steer the scrubbing of personal data, and derives the inflected name
 * forms from the base names. FULL_NAMES_DB() runs the base list through _expand_polish_names once,
 * on first use. The scrubber then case-folds the expanded names and the safe prefixes into lookup
 * tables, while it searches the key fragments directly as substrings of JSON keys.
 */
#include <cstddef>
#include <string>

#include "privacy/utils_rodo.h"

namespace kelvora {

// The array size must equal the number of entries: a shortfall leaves empty names, which the
// scrubber's FoldedSet rejects by throwing. It also throws for a form over 16 bytes, endings
// included, so a name that takes the plain endings may have at most 13 bytes in UTF-8, where "ł"
// counts as two.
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

// A listed word next to a name is not taken for a surname. In "Pacjent Jan Nowak" the pair
// "Pacjent Jan" is kept, and the later pass still replaces "Jan Nowak". Case does not matter here,
// since entries are folded when the table is built.
const std::array<std::string_view, 26> SAFE_PREFIXES = {
    "DR",      "EDM",     "LEK",     "MGR",       "PAN",         "BRAT",        "DATA",
    "PANI",    "PIEL",    "WYNIK",   "DOKTOR",    "LEKARZ",      "PODPIS",      "BADANIE",
    "GODZINA", "PACJENT", "SIOSTRA", "ZGODNIE",   "PACJENTKA",   "KONSULTACJA", "SKIEROWANIE",
    "POŁ",     "ZLECIŁ",  "WYKONAŁ", "KIERUJĄCY", "AUTORYZOWAŁ",
};

// Entries must be lower case, because only the key is lower-cased before the search. A fragment
// matches anywhere in a key, so "name" also covers "username", and an empty entry would match
// every key.
const std::array<std::string_view, 19> PERSONAL_KEY_FRAGMENTS = {
    "name",       "surname",       "imie",  "nazwisko", "lastname", "firstname", "pesel",
    "patient_id", "identyfikator", "adres", "address",  "miasto",   "city",      "ulica",
    "street",     "telefon",       "phone", "email",    "e-mail",
};

namespace {

bool ends_with(const std::string& s, std::string_view tail) {
    // The size test comes first because the subtraction would wrap around for a string shorter
    // than the tail.
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Length in letters, not bytes: "Łucja" has five.
std::size_t letter_count(const std::string& s) {
    std::size_t n = 0;
    // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so each character counts
    // once, by its first byte.
    for (const char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

}  // namespace

// Loops over the input while inserting into a copy, so generated forms are not expanded again and
// the base forms stay in the result. The first matching ending decides which rule applies.
std::set<std::string> _expand_polish_names(const std::set<std::string>& names) {
    std::set<std::string> out = names;
    for (const std::string& name : names) {
        if (ends_with(name, "a")) {
            const std::string s = name.substr(0, name.size() - 1);
            // "Anna" loses its "a" and gives "Anny", "Annie", "Annę", "Anną" and "Anno".
            for (const char* tail : {"y", "ie", "ę", "ą", "o"}) out.insert(s + tail);
            if (ends_with(name, "ia")) {
                const std::string t = name.substr(0, name.size() - 2);
                // "Maria" also yields "Marii" and "Mari", built on "Mar".
                out.insert(t + "ii");
                out.insert(t + "i");
            }
        } else if (ends_with(name, "ek") && letter_count(name) > 3) {
            // The "e" drops out before the ending: "Marek" becomes "Mark" and gives "Marka",
            // "Markowi", "Markiem" and "Marku".
            const std::string s = name.substr(0, name.size() - 2) + "k";
            for (const char* tail : {"a", "owi", "iem", "u"}) out.insert(s + tail);
        } else if (ends_with(name, "el") && letter_count(name) > 3) {
            const std::string s = name.substr(0, name.size() - 2) + "ł";
            for (const char* tail : {"a", "owi", "em", "u"}) out.insert(s + tail);
        } else {
            // Nothing here chooses by the final consonant, so both "em" and "iem" are added: "Jan"
            // gives "Janem" as well as "Janiem".
            for (const char* tail : {"a", "owi", "em", "u", "ie", "iem"}) out.insert(name + tail);
        }
    }
    return out;
}

const std::set<std::string>& FULL_NAMES_DB() {
    // Every call returns the same set, which lets a caller take begin() and end() from two
    // separate calls.
    static const std::set<std::string> full =
        _expand_polish_names(std::set<std::string>(BASE_NAMES_DB.begin(), BASE_NAMES_DB.end()));
    return full;
}

}  // namespace kelvora
