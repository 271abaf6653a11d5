#pragma once
// Personal-data scrubber: PESEL numbers, phone numbers, e-mail and street addresses, names
// (listed, by their context, and the patient's own) and personal keys of records.
#include <array>
#include <cstddef>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "privacy/tokens.h"

namespace kelvora {

// The patient the user is working on, as typed in the window's "Pacjent" box: the forms of the
// name and surname and the PESEL, replaced wherever they occur. An immutable value, copied to
// every worker with its request; an empty one knows no patient.
class ScrubContext {
  public:
    ScrubContext() = default;
    [[nodiscard]] static ScrubContext for_patient(std::string_view name, std::string_view surname,
                                                  std::string_view pesel);

    [[nodiscard]] bool empty() const { return forms_.empty() && pesel_.empty(); }
    // Lower-cased forms of the name and surname (the scrubber's own folding), sorted.
    [[nodiscard]] const std::vector<std::string>& folded_forms() const { return forms_; }
    // The PESEL's digits when it had eleven of them; otherwise empty.
    [[nodiscard]] const std::string& pesel_digits() const { return pesel_; }

  private:
    std::vector<std::string> forms_;
    std::string pesel_;
};

// Scrubbed copy of the text; invalid UTF-8 bytes pass through unchanged.
std::string clean_text(std::string_view text);
std::string clean_text(std::string_view text, const ScrubContext& patient);
// Scrubbed copy of any JSON value, same shape.
nlohmann::ordered_json anonymize_structure(const nlohmann::ordered_json& value);
nlohmann::ordered_json anonymize_structure(const nlohmann::ordered_json& value,
                                           const ScrubContext& patient);

// Replacements per kind, as the console line of a request reports them.
struct ScrubCounts {
    enum Kind { PESEL, TEL, EMAIL, ADRES, DANE_OSOBOWE, KINDS };
    std::array<std::size_t, KINDS> n{};

    ScrubCounts& operator+=(const ScrubCounts& other);
    [[nodiscard]] std::size_t total() const;
    // "2 × PESEL, 1 × TEL, 3 × DANE_OSOBOWE" (kinds without replacements left out); "brak".
    [[nodiscard]] std::string summary() const;
    // The tokens in a text, per kind.
    [[nodiscard]] static ScrubCounts of_tokens(std::string_view text);
};
static_assert(SCRUB_TOKENS.size() == ScrubCounts::KINDS, "a token for every kind counted");

// Common Polish first names, each with an initial capital.
extern const std::array<std::string_view, 142> BASE_NAMES_DB;
// Everyday forms of some of the listed names ("Kasia", "Zbyszek"), scrubbed like them.
extern const std::array<std::string_view, 40> DIMINUTIVE_NAMES;
// Upper-case words that, next to a first name, mark a title or a label, not a surname.
extern const std::array<std::string_view, 26> SAFE_PREFIXES;
// Fragments of a lower-cased record key that make its value personal.
extern const std::array<std::string_view, 19> PERSONAL_KEY_FRAGMENTS;

// Lower-case words after which a capitalised word is a person: titles and family or care roles,
// inflected ("córką", "mężem").
extern const std::vector<std::string_view> ROLE_WORDS;
// Capitalised words that begin names of institutions, diseases and the like, never a person's
// first name, and adjectives that look like surnames ("Lekarska").
extern const std::vector<std::string_view> NOT_A_FIRST_NAME;
extern const std::vector<std::string_view> NOT_A_SURNAME;
// Lower-case endings of the usual Polish surnames, inflected.
extern const std::vector<std::string_view> SURNAME_ENDINGS;
// Words after whose full stop the capitalised words are a patron ("im.", "św.").
extern const std::vector<std::string_view> PATRON_MARKS;
// Abbreviations inside a patron or a street name ("gen.", "ks.", "prof.").
extern const std::vector<std::string_view> NAME_ABBREVIATIONS;
// Labels after which a nine-digit number is no phone number.
extern const std::vector<std::string_view> NUMBER_LABELS;
// Units after three numbers that make them readings, not a phone number.
extern const std::vector<std::string_view> READING_UNITS;
// First words of two-word town names ("Zielona Góra").
extern const std::vector<std::string_view> TOWN_FIRST_WORDS;

// The names together with their generated inflected forms.
std::set<std::string> _expand_polish_names(const std::set<std::string>& names);
// BASE_NAMES_DB expanded by _expand_polish_names; built once, on first use, thread-safely.
const std::set<std::string>& FULL_NAMES_DB();
// What the name passes look for: FULL_NAMES_DB and the expanded diminutives.
const std::set<std::string>& SCANNED_NAMES_DB();
// The forms of a surname: _expand_polish_names and the adjective endings ("Wiśniewskiej").
std::set<std::string> surname_forms(const std::string& surname);

}  // namespace kelvora
