#pragma once
// Patient education texts: materials for a topic list, quick actions and the IPOM education
// schedule, in three writing styles, cleaned of Markdown for pasting as plain text.
// No window code; stateless. None of the generators throws.
#include <string>
#include <string_view>
#include <vector>

#include "ai/text_generator.h"
#include "core/json.h"

namespace kelvora::logika_edukacja {

inline constexpr std::string_view STYLE_SENIOR =
    "STYL: UPROSZCZONY (SENIOR). Pisz samymi konkretami. Używaj prostych zdań rozkazujących "
    "(np. 'Pij wodę'). Unikaj wstępów i lania wody. Format: Nagłówek (DUŻE LITERY) i lista "
    "myślników.";
inline constexpr std::string_view STYLE_EXPERT =
    "STYL: EKSPERCKI (SZCZEGÓŁOWY). Używaj fachowego języka medycznego. Wyjaśnij mechanizmy "
    "działania. Podaj wartości docelowe i parametry. Możesz pisać dłuższe akapity.";
inline constexpr std::string_view STYLE_STANDARD =
    "STYL: STANDARDOWY. Język profesjonalny, ale prosty. Głównie listy punktowane.";

inline constexpr std::string_view PATIENT_DATA_HEADING = "--- DANE PACJENTA ---";
inline constexpr std::string_view PATIENT_CARD_HEADING = "--- KARTA PACJENTA ---";

inline constexpr std::string_view EDUCATION_PROMPT = R"PROMPT(
JESTEŚ GENERATOREM ZALECEŃ MEDYCZNYCH.
Twoim zadaniem jest wygenerowanie instrukcji dla pacjenta.

[STYLE_INSTRUCTION]

DANE WEJŚCIOWE:
1. 'tematy': Lista zagadnień.
2. 'metryczka' i 'kontekst': Tło medyczne (do dopasowania treści).

ZASADY FORMATOWANIA (BARDZO WAŻNE):
1. NIE UŻYWAJ POGRUBIEŃ (gwiazdek **).
2. NIE UŻYWAJ nagłówków Markdown (##).
3. Stosuj format:
   TYTUŁ TEMATU
   - Zalecenie 1
   - Zalecenie 2
4. Żadnych wstępów ("Oto plan...") ani zakończeń ("Powodzenia"). Czysta treść.

DANE ŹRÓDŁOWE (ZANONIMIZOWANE):
)PROMPT";

inline constexpr std::string_view QUICK_ACTION_PROMPT = R"PROMPT(
JESTEŚ ASYSTENTEM EDUKACJI ZDROWOTNEJ.
Wykonaj instrukcję użytkownika.

[STYLE_INSTRUCTION]

INSTRUKCJA: [USER_PROMPT]

ZASADY FORMATOWANIA:
1. CZYSTY TEKST (Bez Markdown, bez **pogrubień**).
2. Żadnych zbędnych komentarzy. Tylko merytoryczna odpowiedź.

DANE ŹRÓDŁOWE (ZANONIMIZOWANE):
)PROMPT";

inline constexpr std::string_view SCHEDULE_PROMPT = R"PROMPT(
JESTEŚ KOORDYNATOREM OPIEKI MEDYCZNEJ.
Twoim zadaniem jest stworzenie HARMONOGRAMU WIZYT EDUKACYJNYCH (IPOM).

PARAMETRY ZLECENIA:
1. Tematy edukacji: [TEMATY]
2. WYMAGANA LICZBA WIZYT: [LICZBA_WIZYT]
3. Kontekst: [KONTEKST]

KRYTYCZNA INSTRUKCJA LICZEBNOŚCI:
Musisz wygenerować plan DOKŁADNIE na [LICZBA_WIZYT] wizyt.
- Jeśli [LICZBA_WIZYT] = 4, musisz napisać: WIZYTA 1, WIZYTA 2, WIZYTA 3, WIZYTA 4.
- Nie kończ wcześniej.
- Rozłóż materiał równomiernie w czasie.

ZASADY TREŚCI:
1. Wizyta 1: Zawsze tematy priorytetowe/bezpieczeństwa.
2. Wizyty środkowe: Rozszerzenie wiedzy, ćwiczenia praktyczne.
3. Ostatnia wizyta: Podsumowanie, sprawdzenie wiedzy (teach-back), plan na przyszłość.

FORMATOWANIE:
- Pisz CZYSTYM TEKSTEM (bez Markdown, bez pogrubień).
- Zachowaj format:

WIZYTA 1: [Tytuł/Temat]
- Cel: ...
- Zakres: ...

WIZYTA 2: [Tytuł/Temat]
- Cel: ...
- Zakres: ...

(...i tak dalej aż do WIZYTY [LICZBA_WIZYT])
)PROMPT";

// Materials for the package's "tematy". The package holds "metryczka" (the record),
// "kontekst_dodatkowy", "styl_edukacji" and "tematy"; it is scrubbed before it is sent.
// `patient` is the patient of the "Pacjent" box, scrubbed wherever it stands.
[[nodiscard]] std::string generuj_edukacje(TextGenerator& agent, const Json& paczka_danych,
                                           const ScrubContext& patient = {});

// The user's instruction (scrubbed: it is typed text too) carried out with the scrubbed
// package as background.
[[nodiscard]] std::string generuj_akcje_dynamiczna(TextGenerator& agent,
                                                   std::string_view instrukcja,
                                                   const Json& paczka_danych,
                                                   const ScrubContext& patient = {});

// An education schedule of exactly `liczba_wizyt` visits over the topics (scrubbed).
[[nodiscard]] std::string generuj_harmonogram_ipom(
    TextGenerator& agent, const std::vector<std::string>& tematy, long long liczba_wizyt,
    std::string_view kontekst, const Record& metryczka, const ScrubContext& patient = {});

// The instruction of the named writing style; unknown and empty names get the standard one.
[[nodiscard]] std::string_view _get_style_instruction(std::string_view styl) noexcept;

// Plain text from the model's Markdown: no bold, strike or heading marks, star bullets as
// dashes, no [START]/[KONIEC], at most one blank line in a row, trimmed.
[[nodiscard]] std::string _clean_markdown(std::string_view text);

// Deletes a label of unaccented letters ending in a colon at the start of a line
// ('Cel: poprawa' -> ' poprawa'); the run stays within its line.
[[nodiscard]] std::string remove_line_labels(std::string_view text);

}  // namespace kelvora::logika_edukacja
