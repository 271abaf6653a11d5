#pragma once
// Visit documentation analysis: the 1:1 OCR correction and the two-part analysis chosen by
// visit type. No window code; stateless, safe on any worker thread.
#include <string>
#include <string_view>
#include <utility>

#include "ai/text_generator.h"

namespace kelvora::logika_ocr_wizyta {

// The line the model is told to put between the facts and the synthesis.
inline constexpr std::string_view SPLIT_MARKER = "--- PODZIAŁ ANALIZY ---";

inline constexpr std::string_view NO_SYNTHESIS_TEXT = "AI nie wygenerowało oddzielnych wniosków.";
inline constexpr std::string_view GLUED_NO_SUMMARY_TEXT =
    "Dokument sklejony. Brak dodatkowego podsumowania.";

inline constexpr std::string_view AUTO_PROMPT = R"PROMPT(
JESTEŚ EKSPERTEM MEDYCZNYM.
Zadanie: Przeanalizuj dokumentację (pojedynczą lub mieszaną).

CZĘŚĆ 1 (GÓRA): STRESZCZENIE FAKTÓW
- Wypunktuj kluczowe dane jeśli występują: Typ dokumentu, Daty, Rozpoznania, Wyniki, Zabiegi. 
- Skup się na opisie patologii. Pomiń normę albo krótko ją podsumuj (np. "reszta w normie").
- Pomiń liryke i zbędne opisy administracyjne.

(Separator): --- PODZIAŁ ANALIZY ---

CZĘŚĆ 2 (DÓŁ): SYNTETYCZNA NOTATKA KLINICZNA
- Sformułuj JEDNĄ, zwartą wypowiedź (epikryzę).
- NIE DZIEL tekstu na "opis" i "wnioski" - połącz to w całość.
- Wnioskuj WYŁĄCZNIE na podstawie dostępnych danych.
- UNIKAJ HIPOTEZ.
)PROMPT";

inline constexpr std::string_view MULTI_DOCUMENT_PROMPT = R"PROMPT(
JESTEŚ EKSPERTEM MEDYCZNYM.
Zadanie: Masz przed sobą ZBIÓR RÓŻNYCH DOKUMENTÓW (np. RTG + Krew + Wypis).
Twoim celem jest stworzenie SPÓJNEGO OBRAZU PACJENTA.

CZĘŚĆ 1 (GÓRA): LISTA PROBLEMÓW (ZBIORCZA)
- Opisz kluczowe znaleziska z każdego dokumentu.
- Grupuj fakty tematycznie (np. "Układ Krążenia: w EKG to, w Echo tamto").
- Wypisz nieprawidłowości z podziałem na układy lub problemy.

(Separator): --- PODZIAŁ ANALIZY ---

CZĘŚĆ 2 (DÓŁ): SYNTEZA STANU ZDROWIA
- Podsumowanie problemu (oś czasu lub status aktualny).
- Wnioskuj WYŁĄCZNIE na podstawie dostępnych danych.
- UNIKAJ HIPOTEZ.
)PROMPT";

inline constexpr std::string_view GLUE_PROMPT = R"PROMPT(
JESTEŚ EDYTOREM MEDYCZNYM.
Zadanie: Otrzymałeś pocięte fragmenty TEGO SAMEGO dokumentu (np. strony 1, 3, 5 historii choroby).
Twoim celem jest ODTWORZENIE ciągłości narracji.

CZĘŚĆ 1 (GÓRA): REKONSTRUKCJA DOKUMENTU
- Sklej tekst w jedną całość.
- USUŃ powtarzające się nagłówki, stopki, daty wydruku i dane osobowe (RODO).
- Usuń "szum" OCR (dziwne znaki na łączeniach stron).
- Zachowaj chronologię wpisów.

(Separator): --- PODZIAŁ ANALIZY ---

CZĘŚĆ 2 (DÓŁ): KRÓTKIE PODSUMOWANIE TREŚCI
- W 2-3 zdaniach napisz, czego dotyczy ten sklejony dokument.
- Podsumuj główny problem opisany w tekście.
- Opieraj się tylko na tekście.
- UNIKAJ HIPOTEZ.
)PROMPT";

inline constexpr std::string_view PATHOLOGY_PROMPT = R"PROMPT(
JESTEŚ FILTREM PATOLOGII.
Zadanie: Skanuj tekst w poszukiwaniu CZERWONYCH FLAG.

CZĘŚĆ 1 (GÓRA): WYKAZ ODCHYLEŃ
- Wypisz WYŁĄCZNIE wyniki nieprawidłowe (H/L), patologiczne opisy, alarmujące objawy.
- POMIŃ wszystko, co jest w normie ("bez zmian", "prawidłowy", "niepowiększona").
- Jeśli wynik jest graniczny -> Wypisz go.

(Separator): --- PODZIAŁ ANALIZY ---

CZĘŚĆ 2 (DÓŁ): INTERPRETACJA ZAGROŻEŃ
- Podsumowanie problemu.
- Wnioskuj WYŁĄCZNIE na podstawie dostępnych danych.
- UNIKAJ HIPOTEZ.
)PROMPT";

inline constexpr std::string_view CORRECTION_PROMPT = R"PROMPT(
JESTEŚ KOREKTOREM MEDYCZNYM I TRANSKRYBENTEM.
Twoim jedynym zadaniem jest poprawienie błędów OCR w dostarczonym tekście, zachowując wierność oryginałowi 1:1.

ZASADY:
1. NIE ZMIENIAJ TREŚCI, nie dodawaj komentarzy, nie usuwaj fragmentów.
2. Popraw oczywiste błędy skanowania (np. 'l' zamiast '1', 'rn' zamiast 'm', błędy w jednostkach mg/dl).
3. Zachowaj oryginalną strukturę (listy, akapity).
)PROMPT";

// The task prompt for a visit type name (case-sensitive substring tests).
[[nodiscard]] ai::FixedText select_task_prompt(std::string_view visit_type) noexcept;

// The corrected text, or "Błąd AI: ..." when the model call fails. Never throws. `patient` is
// the patient of the "Pacjent" box, scrubbed wherever it stands.
[[nodiscard]] std::string generuj_korekte_ocr(TextGenerator& agent, std::string_view text,
                                              const ScrubContext& patient = {});

// (facts, synthesis); both are always set, an error text lands in the facts. Never throws.
[[nodiscard]] std::pair<std::string, std::string> generuj_analize_dual(
    TextGenerator& agent, std::string_view ocr_text, std::string_view context_text,
    std::string_view visit_type, const ScrubContext& patient = {});

// Prompt, a blank line, "DANE WEJŚCIOWE:" and the content, sent at `temp`; the cleaned answer
// or "Błąd AI: ...". Never throws.
[[nodiscard]] std::string _call_ai(TextGenerator& agent, ai::FixedText prompt,
                                   const ai::Prompt& content, double temp = 0.2);
[[nodiscard]] std::string _call_ai(TextGenerator& agent, ai::FixedText prompt,
                                   const Scrubbed& content, double temp = 0.2);

// Without "**" and "##", trimmed.
[[nodiscard]] std::string clean_ai_output(std::string_view text);
// Without the echoed section titles ("CZĘŚĆ 1 ...", "Wnioski i synteza", ...).
[[nodiscard]] std::string clean_fragment_headers(std::string_view text);
// Without the model's meta-language ("w oparciu o dostarczone dane", "wnioski:", ...),
// leading punctuation removed and the first letter in capitals.
[[nodiscard]] std::string clean_synthesis_logic(std::string_view text);

}  // namespace kelvora::logika_ocr_wizyta
