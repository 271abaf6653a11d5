#pragma once
// Physiotherapy plan: one model request built from the workspace's data package.
// No window code; stateless.
#include <string>
#include <string_view>

#include "ai/text_generator.h"
#include "core/json.h"

namespace kelvora::logika_fizjo {

inline constexpr std::string_view NO_PROCEDURES_TEXT = "Dobierz optymalne procedury";

inline constexpr std::string_view PHYSIO_PROMPT = R"PROMPT(
JESTEŚ DOŚWIADCZONYM FIZJOTERAPEUTĄ.
Twoim zadaniem jest stworzenie STRATEGII TERAPII (PLANU REHABILITACJI).

DANE WEJŚCIOWE:
1. Metryczka i Rozpoznania (OCR/IPZ).
2. Kontekst kliniczny (Notatki lekarza).
3. [PRIORYTET] ZLECONE ZABIEGI: [LISTA_ZABIEGOW]
4. CZAS TRWANIA: [LICZBA_WIZYT] wizyt.

BARDZO WAŻNE INSTRUKCJE DOTYCZĄCE TREŚCI:
1. NIE powtarzaj danych pacjenta na początku. Zacznij od razu od TYTUŁU.
2. Skup się wyłącznie na zaleceniach i harmonogramie.
3. Uwzględnij zlecone zabiegi w odpowiednich fazach leczenia.
4. Rozdziel [LICZBA_WIZYT] wizyt logicznie pomiędzy fazy.

ZASADY FORMATOWANIA:
1. Pisz CZYSTYM TEKSTEM (bez gwiazdek **, bez płotków ##).
2. Używaj myślników (-) do list.
3. Nagłówki sekcji pisz WIELKIMI LITERAMI.

WYMAGANA STRUKTURA RAPORTU:

[TUTAJ WPISZ TYTUŁ PLANU]

1. CEL GŁÓWNY I DIAGNOZA FUNKCJONALNA
   - Krótko: co chcemy osiągnąć.

2. HARMONOGRAM WIZYT I POSTĘPOWANIE (Plan na [LICZBA_WIZYT] wizyt)
   - FAZA 1 (Wczesna): Cele, zabiegi.
   - FAZA 2 (Funkcjonalna): Progresja.
   - FAZA 3 (Stabilizacja): Ćwiczenia dynamiczne.

3. SZCZEGÓŁY ZLECONYCH PROCEDUR
   - Opisz parametry dla: [LISTA_ZABIEGOW].

4. ZADANIA DOMOWE (AUTO-TERAPIA)
   - Konkretne 2-3 ćwiczenia.

5. CZERWONE FLAGI I ROKOWANIE
)PROMPT";

// The request's source text: "DANE Z DOKUMENTACJI:\n" with the documentation, then
// "UWAGI KLINICZNE:\n" with the remarks, in at most `limit` characters. Only the documentation
// is cut to make room: the remarks (a contraindication typed by the clinician) always go whole,
// and the documentation is left out when they alone take the room.
[[nodiscard]] std::string physio_source_text(std::string_view documentation,
                                             std::string_view remarks, std::size_t limit);

// The full request for a package with "zabiegi" (list of texts), "liczba_wizyt" (text or
// number, default 10), "tekst_zrodlowy" and "metryczka" (the verified record), all optional.
// Scrubs the source text, the procedures, the visit count and the record (with the patient of
// the "Pacjent" box); a scrubber failure propagates.
[[nodiscard]] ai::Prompt build_physio_message(const Json& paczka_danych,
                                              const ScrubContext& patient = {});

// The cleaned plan, or "Błąd generowania planu fizjoterapii: ..." when the model call fails;
// an empty answer gives an empty text.
[[nodiscard]] std::string generuj_plan_fizjo(TextGenerator& agent, const Json& paczka_danych,
                                             const ScrubContext& patient = {});

}  // namespace kelvora::logika_fizjo
