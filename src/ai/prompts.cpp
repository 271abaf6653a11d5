/*
 * Holds the instruction texts that go to the model verbatim: two for reading images and one for
 * formatting a report. Each is made by the consteval constructor of FixedText, so it is a view of
 * a literal with static storage and is ready before any start-up code runs. The raw literals keep
 * their line breaks, including the one right after the opening delimiter. The separators that the
 * texts dictate must stay identical to OCR_JSON_SEPARATOR and REPORT_SEPARATOR in the header.
 */
#include "ai/prompts.h"

namespace kelvora::ai {

// clang-format off
const FixedText OCR_EXTRACTION_PROMPT = R"PROMPT(
JESTEŚ ZAAWANSOWANYM SILNIKIEM OCR (ETAP 1), A NASTĘPNIE EKSPERTEM MEDYCZNYM (ETAP 2).
Twoim zadaniem jest przetworzenie obrazów w ściśle określonej kolejności.

ETAP 1: TRANSKRYPCJA UNIWERSALNA (RAW TEXT)
Twoim absolutnym priorytetem jest bezstratna digitalizacja tekstu.
- Przepisz treść "słowo w słowo", niezależnie od typu dokumentu.
- Zachowaj oryginalny układ linii.

ETAP 2: SEPARATOR
Po zakończeniu transkrypcji wstaw w nowej linii (BARDZO WAŻNE):
---JSON_DATA_START---

ETAP 3: EKSTRAKCJA DANYCH (JSON)
Przeanalizuj tekst z Etapu 1 i wygeneruj poprawny obiekt JSON.

ZADANIE 1: DANE TWARDE (Laboratorium, Pomiary, ICD-10)
- "rozpoznania_icd10": (str)
- Pomiary: wiek, plec, wzrost, waga, bmi, obwod_pasa, sbp, dbp, tetno.
- Lab: tc, hdl, ldl, tgc, glukoza, hba1c, age_of_onset, egfr, lpa.
- "inne_nieprawidlowosci": (str)

ZADANIE 2: ANALIZA ANKIETY KBZ
- "kbz_obc_rodz_chns": (bool)
- "kbz_obc_rodz_neo": (bool)
- "kbz_obc_rodz_jelito": (bool)
- "kbz_obc_rodz_piers": (bool)
- "kbz_styl_dieta_zla": (bool)
- "kbz_styl_ruch_malo": (bool)
- "kbz_styl_alkohol": (bool)
- "kbz_styl_papierosy": (bool)
- "kbz_zdrowie_depresja": (bool)
- "kbz_zdrowie_pamiec": (bool)
- "kbz_socjalne_tekst": (str lub null)

ZADANIE 3: KONTEKST NLP
- "rozpoznana_chn_wywiad": (bool)
- "rozpoznany_udar_wywiad": (bool)
- "palenie_wywiad_nlp": (bool lub null)
- "alkohol_wywiad_nlp": (bool lub null)
- "nlp_rodzina_chns": (bool)
- "nlp_rodzina_jelito": (bool)
- "nlp_rodzina_piers": (bool)
- "nlp_rodzina_inne_neo": (bool)
- "inne_dane_wywiad_nlp": (str)

Jeśli brak danych, wpisz null lub false.
)PROMPT";

// Starts with an empty line to stand apart from the extraction prompt, which ends in a line break
// of its own. It dictates the same separator as stage 2 there, so a new separator has to be
// written in both texts and in the constant.
const FixedText OCR_TECHNICAL_INSTRUCTION = R"PROMPT(

--- INSTRUKCJA TECHNICZNA (CRITICAL) ---
Krok 1: Przepisz DOKŁADNIE cały tekst widoczny na obrazie (sekcja 'RAW TRANSCRIPTION').
Krok 2: Wstaw separator: ---JSON_DATA_START---
Krok 3: Wygeneruj obiekt JSON z danymi medycznymi.

WAŻNE: Nie dodawaj żadnych komentarzy po JSONie.)PROMPT";

// The separator occurs twice, quoted in the task and alone on a line between the descriptions of
// the two blocks. The risk is referred to by the JSON key "wyliczone_ryzyko", so the data sent
// along needs that key.
const FixedText REPORT_GENERATION_PROMPT = R"PROMPT(
TRYB: FORMATOWANIE RAPORTU (Bloki A i B)

Jesteś asystentem formatującym tekst medyczny. Otrzymałeś pełny, zweryfikowany zestaw danych klinicznych ORAZ gotowe, obliczone wyniki (ryzyko, podstawa ryzyka) w formacie JSON.

ZADANIE: Wygeneruj DOKŁADNIE dwa bloki tekstu (A i B). Użyj separatora '---[SEPARATOR]---'.

--- ZAKAZY FORMATOWANIA (BARDZO WAŻNE) ---
1. NIE PISZ nagłówków typu "BLOK A", "BLOK B", "ANALIZA KLINICZNA", "EPIKRYZA".
2. NIE PISZ wstępów typu "Oto raport:".
3. Rozpocznij od razu od treści merytorycznej (listy punktowanej).

--- TREŚĆ BLOKU A (Fakty) ---
Format: Lista punktowana.
1. Podsumowanie Ryzyka: Użyj wartości z JSON "wyliczone_ryzyko". Podaj podstwę wyliczenia ryzyka (SCORE2, OP, SCORE diabetes, prewencja wtórna)
2. Nieprawidłowości: Przeanalizuj parametry Lab i Pomiary.
3. Patologie (SSOT): Opieraj się na flagach w JSON.
4. Wywiad: Zsyntetyzuj dane wywiadu.

---[SEPARATOR]---

--- TREŚĆ BLOKU B (Epikryza i Plan) ---
Format: Tekst ciągły, profesjonalny język medyczny.
1. Synteza profilu pacjenta uwzględniająca stwierdzone choroby i czynniki ryzyka, obciążenia.
2. Cele Terapeutyczne (LDL, HbA1c, BP - zgodnie z wyliczonym ryzykiem).
3. Plan Dalszy (Diagnostyka/Leczenie).
4. Wykluczenia: NIE pisz o stylu życia ani szczepieniach (są w innej sekcji).
)PROMPT";
// clang-format on

}  // namespace kelvora::ai
