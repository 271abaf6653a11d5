#pragma once
// Personal-data scrubber: PESEL numbers, phone numbers, name pairs and personal keys.
#include <array>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <string_view>

namespace kelvora {

// Scrubbed copy of the text; invalid UTF-8 bytes pass through unchanged.
std::string clean_text(std::string_view text);
// Scrubbed copy of any JSON value, same shape.
nlohmann::ordered_json anonymize_structure(const nlohmann::ordered_json& value);

// The fixed replacement tokens.
inline constexpr std::string_view TOKEN_PESEL = "[USUNIĘTO_PESEL]";
inline constexpr std::string_view TOKEN_PESEL_LABELLED = "PESEL: [USUNIĘTO_PESEL]";
inline constexpr std::string_view TOKEN_PHONE = "[TEL]";
inline constexpr std::string_view TOKEN_PERSONAL = "[DANE_OSOBOWE]";

// Common Polish first names, each with an initial capital.
extern const std::array<std::string_view, 142> BASE_NAMES_DB;
// Upper-case words that, next to a first name, mark a title or a label, not a surname.
extern const std::array<std::string_view, 26> SAFE_PREFIXES;
// Fragments of a lower-cased record key that make its value personal.
extern const std::array<std::string_view, 19> PERSONAL_KEY_FRAGMENTS;

// The names together with their generated inflected forms.
std::set<std::string> _expand_polish_names(const std::set<std::string>& names);
// BASE_NAMES_DB expanded by _expand_polish_names; built once, on first use, thread-safely.
const std::set<std::string>& FULL_NAMES_DB();

}  // namespace kelvora
