#pragma once
// The built-in configuration (DEFAULT_CONFIG) and the fixed lists it is made of.
#include <array>
#include <string_view>

#include "core/json.h"

namespace kelvora::config {

inline constexpr std::array<std::string_view, 6> DEFAULT_TAB_ORDER = {
    "ipz", "ocr", "passport", "diagnoses", "education", "physio"};

// The remembered splitters, in the order a profile document lists them.
struct SashKey {
    std::string_view key;
    int config_default;   // value in DEFAULT_CONFIG, -1 where DEFAULT_CONFIG lacks the key
    int restore_default;  // used when a stored position is missing or out of bounds
};
inline constexpr std::array<SashKey, 14> SASH_KEYS = {{
    {"main_pane_sash_pos", 400, 400},
    {"left_v_sash_pos", 550, 550},
    {"ipz_sash_pos", 650, 650},
    {"passport_sash_pos", 600, 600},
    {"ocr_sash_pos", 600, 600},
    {"ocr_right_v_sash_pos", -1, 300},
    {"education_sash_pos", 600, 600},
    {"education_v_sash_pos", 150, 150},
    {"education_right_v_sash_pos", 300, 300},
    {"physio_sash_pos", 600, 600},
    {"physio_v_sash_pos", 196, 196},
    {"diag_sash_pos", 600, 600},
    {"diag_sash1", 200, 200},
    {"diag_sash2", 400, 400},
}};

inline constexpr std::array<std::string_view, 11> DEFAULT_EDUCATION_TEMPLATES = {
    "Porada antynikotynowa",
    "Porada w zakresie ograniczenia spożycia alkoholu",
    "Porada edukacyjna w zakresie odżywiania",
    "Porada w zakresie redukcji ryzyka sercowo-naczyniowego",
    "Dieta cukrzycowa",
    "Dieta DASH",
    "Dieta w dnie moczanowej",
    "Samokontrola (pomiary ciśnienia)",
    "Samokontrola (pomiary glikemii)",
    "Pielęgnacja stopy cukrzycowej",
    "Obsługa inhalatora",
};

inline constexpr std::array<std::string_view, 21> DEFAULT_PHYSIO_TEMPLATES = {
    "Ćwiczenia izometryczne",
    "Ćwiczenia czynne w odciążeniu",
    "Ćwiczenia bierne",
    "Ćwiczenia oporowe",
    "Ćwiczenia oddechowe",
    "Pionizacja i nauka chodu",
    "Terapia manualna / Mobilizacje",
    "Masaż klasyczny",
    "Masaż poprzeczny",
    "Kinesiotaping",
    "Terapia powięziowa",
    "Fala uderzeniowa (SWT)",
    "Laseroterapia punktowa",
    "Pole magnetyczne",
    "Ultradźwięki",
    "Krioterapia miejscowa",
    "Sollux (IR)",
    "Elektrostymulacja (TENS/EMS)",
    "Prądy interferencyjne",
    "Jonoforeza",
    "Suche igłowanie",
};

inline constexpr std::array<std::string_view, 4> DEFAULT_VISIT_TEMPLATES = {
    "AUTO: Analiza Kliniczna",
    "WIELE DOKUMENTÓW: Synteza Zbiorcza",
    "SKLEJ FRAGMENTY (Jeden Dokument)",
    "TYLKO ODCHYLENIA (Filtr Patologii)",
};

// DEFAULT_CONFIG: the document used when neither the master nor the profile yields anything.
// Its model names come from the one table in ai/model_defaults.h.
[[nodiscard]] const Json& default_config();
// Its `ai_config` section alone.
[[nodiscard]] const Json& default_ai_config();
// The document a new profile starts from when no usable master exists.
[[nodiscard]] Json minimal_profile_document();

}  // namespace kelvora::config
