#pragma once
// Health passport logic: the history card filled by the model, the certificate epicrisis and
// the one-line export for the records program. No window code, no state between calls.
#include <string>
#include <string_view>

#include "ai/text_generator.h"
#include "core/json.h"

namespace kelvora::logika_paszport {

inline constexpr std::string_view HISTORY_PROMPT = R"PROMPT(
Jesteś asystentem lekarza. Twoim zadaniem jest analiza surowego tekstu OCR z dokumentacji medycznej i wyekstrahowanie kluczowych danych do formularza historii choroby.

DANE WEJŚCIOWE (OCR):
{text_input}

INSTRUKCJE SZCZEGÓŁOWE DLA PÓL (Formatowanie PIONOWE):

1. ZASADA ABSOLUTNA DLA LIST (Choroby, Leki, Zabiegi):
   - Każda pozycja MUSI być w nowym wierszu.
   - ZABRONIONE jest wymienianie po przecinku.
   - ŹLE: "Nadciśnienie, Cukrzyca, Jaskra"
   - DOBRZE:
     "Nadciśnienie"
     "Cukrzyca"
     "Jaskra"

2. SZCZEGÓŁY PÓL:
   - "wyniki": W przypadku badań laboratoryjnych - tylko odchylenia od normy, pozostałe badania - skrócone wnioski. Format: "[Badanie]: [Wynik] (Data)".
   - "przewlekle": Lista chorób (ICD-10 jeśli są). KAŻDA W NOWEJ LINII.
   - "leki_stale": Nazwa + dawka + dawkowanie. KAŻDY LEK W NOWEJ LINII.
   - "szpital"" Przebyte hospitalizacje z rokiem. Krótkie podsumowanie. KAŻDA W NOWEJ LINII
   - "zabiegi": Operacje z rokiem. KAŻDY ZABIEG W NOWEJ LINII.
   - "uzaleznienia" W szczególności alkohol, nikotyna. Także dane dotyczące aktywności fizycznej i diety. 
   - "obciazenia": Wywiad rodzinny. Dane dotyczące chs-n ( udary, zawały), nowotworów,  KAŻDY CZŁONEK RODZINY W NOWEJ LINII.

3. DANE ANTROPOMETRYCZNE (Szukaj liczb):
   - "wzrost", "waga", "bmi", "obwod_pasa", "sbp", "dbp".

FORMAT WYJŚCIOWY (JSON):
{
  "przewlekle": "",
  "leki_stale": "",
  "przebyte": "",
  "szpital": "",
  "zabiegi": "",
  "uczulenia": "",
  "obciazenia": "",
  "uzaleznienia": "",
  "wyniki": "",
  "inne": "",
  "wzrost": "",
  "waga": "",
  "bmi": "",
  "sbp": "",
  "dbp": "",
  "obwod_pasa": ""
}
)PROMPT";

inline constexpr std::string_view CERTIFICATE_PROMPT = R"PROMPT(
Jesteś lekarzem piszącym uzasadnienie do zaświadczenia lekarskiego.
Twoim zadaniem jest stworzenie maksymalnie syntetycznego, krótkiego podsumowania (epikryzy) na podstawie surowych danych z OCR.

DANE WEJŚCIOWE:
{text_input}

INSTRUKCJA:
1. Ignoruj błędy OCR i dane administracyjne. Skup się tylko na medycynie.
2. Stwórz krótki tekst ciągły (lub 2-3 zdania) opisujący:
   - Główne rozpoznanie/problem.
   - Kluczowe elementy przebiegu.
   - Obecny stan lub cel wydania zaświadczenia.
3. Styl: Profesjonalny, medyczny, bardzo zwięzły.

PRZYKŁAD WYJŚCIA:
"Pacjent z wieloletnim nadciśnieniem tętniczym i cukrzycą typu 2, obecnie wyrównany metabolicznie. W 2023 przebył cholecystektomię laparoskopową bez powikłań. Wymaga okresowej kontroli kardiologicznej."
)PROMPT";

// Answer keys whose values are lists, one item per line.
inline constexpr std::string_view LIST_KEYS[] = {"przewlekle", "leki_stale", "zabiegi", "szpital",
                                                 "obciazenia"};

// The model's history card as a JSON object of texts under the answer keys (przewlekle,
// leki_stale, ..., wzrost, waga, bmi, obwod_pasa, sbp, dbp); fewer keys when the model gave
// fewer. Values that were not texts arrive in their text form (empty for null, 0 or false).
// Text under 5 characters gives an empty object without a model call. Failures come back as
// the single entry "inne" with the error text. Never throws.
// `patient` is the patient of the "Pacjent" box, scrubbed wherever it stands.
[[nodiscard]] Json generuj_analize_historii(TextGenerator& agent, std::string_view raw_text,
                                            const ScrubContext& patient = {});

// Two or three sentences justifying a medical certificate, "Brak danych." for text under 5
// characters, or "Błąd generowania epikryzy: ..." when the model call fails. Never throws.
[[nodiscard]] std::string generuj_epikryze_zaswiadczenie(TextGenerator& agent,
                                                         std::string_view raw_text,
                                                         const ScrubContext& patient = {});

// The passport export line. `dane_z_diagnostyki` may hold the lists "rozpoznania" (items with
// "kod", "opis") and "leki" (items with "nazwa", "dawka", "sposób"); when they give text it
// takes precedence over the form. `pola_historii_gui` maps form field keys ("przewlekłe",
// "leki stałe", ...) and `pola_antropometrii` measurement keys to texts. Missing keys and null
// count as empty. Throws std::invalid_argument on malformed input (an argument that is not an
// object, a list that is not a list, a list item that is not an object).
[[nodiscard]] std::string generuj_ciag_somed_paszport(const Json& dane_z_diagnostyki,
                                                      const Json& pola_historii_gui,
                                                      const Json& pola_antropometrii);

// BMI from height (cm) and weight (kg) texts, a decimal comma allowed, as "24.69"; empty when
// either does not read as a positive number.
[[nodiscard]] std::string _oblicz_bmi(std::string_view wzrost, std::string_view waga);

// One item per line for a list the model wrote on one line: ", " before a code such as I10
// becomes a line break. Empty values and values with a line break are returned as they are.
[[nodiscard]] std::string _napraw_formatowanie_listy(std::string_view text);

// One export value made safe for the line: no line feed, no "|", no ":".
[[nodiscard]] std::string _oczysc_i_sformatuj_wartosc(const Json& value);

// "I10 (Nadciśnienie); E11" from a list of {"kod", "opis"} items.
[[nodiscard]] std::string _formatuj_rozpoznania_icd(const Json& rozpoznania);

// "Bisoprolol 5 mg 1x1; ..." from a list of {"nazwa", "dawka", "sposób"} items.
[[nodiscard]] std::string _formatuj_leki(const Json& leki);

}  // namespace kelvora::logika_paszport
