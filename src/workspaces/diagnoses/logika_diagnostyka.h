#pragma once
// Diagnoses and medicines extraction and the clinical safety audit of the therapy.
// No window code; stateless. Neither operation throws: a model failure comes back as text.
#include <string>
#include <string_view>
#include <utility>

#include "ai/text_generator.h"
#include "core/json.h"

namespace kelvora::logika_diagnostyka {

inline constexpr std::string_view EXTRACTION_SEPARATOR = "--- SEPARATOR ---";
inline constexpr std::string_view NO_SEPARATOR_TEXT =
    "Nie udało się rozdzielić leków (AI nie wstawiło separatora).";

inline constexpr std::string_view PROMPT_EXTRACTION = R"PROMPT(
JESTEŚ ASYSTENTEM BIUROWYM MEDYCZNYM.
Twoim zadaniem jest uporządkowanie danych z OCR do wklejenia w system.

DANE WEJŚCIOWE:
[TEKST]: Treść z OCR.

INSTRUKCJA:
1. Wyciągnij ROZPOZNANIA. Dopasuj kody ICD-10 (jeśli ich nie ma, zaproponuj najbardziej pasujące).
2. Wyciągnij LEKI. Sformatuj je: "Nazwa Dawka - Sposób użycia".
3. Oddziel te dwie listy separatorem: --- SEPARATOR ---

FORMAT WYJŚCIOWY:
[Lista rozpoznań ICD-10...]
--- SEPARATOR ---
[Lista leków...]
)PROMPT";

inline constexpr std::string_view PROMPT_UNIVERSAL_AUDIT = R"PROMPT(
JESTEŚ SYSTEMEM WSPOMAGANIA DECYZJI KLINICZNYCH (CDSS).
Twoim zadaniem jest weryfikacja bezpieczeństwa i zgodności terapii ze standardami (PTK, PTD, PTG-E, ESC, KDIGO).

DANE PACJENTA:
- Wiek: [WIEK]
- Płeć: [PLEC]
- eGFR: [EGFR]
- Inne ryzyka: [INNE_RYZYKA]

DANE Z DOKUMENTACJI (OCR):
[TRESC_OCR]

--- INSTRUKCJA AUDYTU ---

ZASADA "NULL SAFETY" (BARDZO WAŻNE):
1. Jeśli eGFR wynosi "Nieznany" lub "Brak danych":
   - NIE WOLNO Ci pisać, że pacjent ma niewydolność nerek.
   - NIE WOLNO Ci generować czerwonych alertów o dawkowaniu.
   - Zamiast tego, w sekcji "OSTRZEŻENIA I BRAKI" napisz: "Brak wyniku eGFR uniemożliwia weryfikację dawkowania."
2. Jeśli Wiek jest "Nieznany":
   - Pomiń weryfikację leków wg kryteriów Beersa.
   - Nie traktuj pacjenta jak noworodka.

KROK 1: ANALIZA ROZPOZNAŃ I STANDARDÓW
- Zidentyfikuj główne problemy (np. Cukrzyca, Niewydolność Serca, H. Pylori, POChP).
- Przywołaj w pamięci aktualne wytyczne dla tych schorzeń.

KROK 2: WERYFIKACJA LEKOWA (HARD CHECK)
- Sprawdź DAWKOWANIE wg eGFR (szczególnie: Metformina, NOAC, NLPZ, Spironol). Jeśli eGFR < 60/45/30 -> ALARM.
- Sprawdź INTERAKCJE (tylko istotne klinicznie, np. Klopidogrel+Omeprazol, Potas+ACEI+Spironol).
- Sprawdź wiek (leki z listy Beersa u seniorów).

KROK 3: OPTYMALIZACJA TERAPII (GUIDELINES CHECK)
- Sprawdź, czy pacjent otrzymuje leki zalecane w danych rozpoznaniach (Leki "sieroce" vs Brakujące leki).
- Przykłady do weryfikacji (automatycznej):
  * Cukrzyca + Otyłość/ChSN -> Czy jest Flozyna/GLP-1? (Jeśli tylko Sulfonylomocznik -> Sugeruj zmianę).
  * Przebyty zawał/OZW -> Czy jest Statyna? Czy jest DAPT (jeśli <12mc)?
  * Niewydolność Serca (HFrEF) -> Czy jest "Wspaniała Czwórka" (BB, ARNI/ACEI, MRA, Flozyna)?
  * Eradykacja H. Pylori -> Czy dawkowanie IPP jest podwójne? Czy antybiotykoterapia jest kompletna?

--- FORMAT RAPORTU ---

🛑 ALERTY BEZPIECZEŃSTWA (Czerwone Flagi)
- (Tylko pewne zagrożenia. Jeśli brakuje danych -> NAPISZ OCENA OGRANICZONA Z POWODU...).

⚠️ OSTRZEŻENIA I BRAKI DANYCH
- (Tu wpisz brakujące badania, np. brak eGFR, wieku pacjenta, oraz braki leków osłonowych).

ℹ️ SUGESTIE OPTYMALIZACJI
- (Edukacja, zamienniki, wytyczne).
)PROMPT";

// (diagnoses with ICD-10 codes, medicines); without the separator in the answer the whole
// answer is the first and NO_SEPARATOR_TEXT the second.
// `patient` is the patient of the "Pacjent" box, scrubbed wherever it stands.
[[nodiscard]] std::pair<std::string, std::string> generuj_ekstrakcje_strukturalna(
    TextGenerator& agent, std::string_view source_text, const ScrubContext& patient = {});

// The three-section CDSS report for the therapy in the text, given age, sex, eGFR and known
// risks from the verified record (`wiek`, `plec`, `egfr`, `cukrzyca`, `is_ckd_any`).
[[nodiscard]] std::string generuj_audyt_kliniczny(TextGenerator& agent,
                                                  std::string_view source_text,
                                                  const Record& record,
                                                  const ScrubContext& patient = {});

// The audit prompt filled from the record (its texts scrubbed) and the scrubbed text.
[[nodiscard]] ai::Prompt build_audit_prompt(const Record& record, const Scrubbed& scrubbed_text,
                                            const ScrubContext& patient = {});

// The cleaned answer, or "Błąd AI: ..." when the call raised.
[[nodiscard]] std::string _call_ai(TextGenerator& agent, const ai::Prompt& prompt,
                                   double temperature = 0.2);

// Without "**" and "##", trimmed.
[[nodiscard]] std::string clean_ai_output(std::string_view text);

}  // namespace kelvora::logika_diagnostyka
