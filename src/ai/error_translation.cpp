#include "ai/error_translation.h"

#include "ai/http.h"
#include "ai/model_defaults.h"
#include "ai/text_util.h"

namespace kelvora::ai {
namespace {

bool has(const std::string& lowered, std::string_view needle) {
    return lowered.find(needle) != std::string::npos;
}

bool is_alnum(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// A status code as a number of its own: curl's texts carry port numbers and millisecond
// counts ("port 44012", "after 4291 ms") and bodies carry ids, which must not pass for one.
bool has_status(const std::string& lowered, std::string_view code) {
    for (auto pos = lowered.find(code); pos != std::string::npos;
         pos = lowered.find(code, pos + 1)) {
        const bool left_free = pos == 0 || !is_alnum(lowered[pos - 1]);
        const std::size_t end = pos + code.size();
        const bool right_free = end >= lowered.size() || !is_alnum(lowered[end]);
        if (left_free && right_free) return true;
    }
    return false;
}

// Gemini reports a bad key as 400 with reason API_KEY_INVALID, not as 401.
bool is_key_error(const std::string& lowered) {
    return has_status(lowered, "401") || has(lowered, "invalid_api_key") ||
           has(lowered, "api_key_invalid");
}

// A limit the provider will not lift soon: a long Retry-After ends the call like a 429 does.
bool is_rate_limit(const std::string& lowered) {
    return has_status(lowered, "429") || has(lowered, ascii_lower(http::REFUSED_WAIT_NOTE));
}

}  // namespace

ErrorMessage translate_ai_error(std::string_view error_text) {
    const std::string e = lower_pl(error_text);
    if (is_rate_limit(e))
        return {true, "Chwilowe Przeciążenie",
                "⏳ Serwer AI jest zajęty (Błąd 429).\nTo typowe dla darmowych kont "
                "(Gemini/OpenAI).\n\nROZWIĄZANIE: Odczekaj 30 sekund i spróbuj ponownie."};
    if (has(e, "insufficient_quota"))
        return {true, "Ostrzeżenie o Limicie",
                "💲 OpenAI zgłasza problem z limitem (Quota).\n\nMoże to oznaczać brak środków "
                "LUB chwilowe przeciążenie darmowego planu.\nJeśli program działa mimo tego "
                "błędu - zignoruj to. Jeśli nie - sprawdź billing."};
    if (is_key_error(e))
        return {false, "Błąd Klucza API", "🔑 Klucz API jest nieprawidłowy. Sprawdź ustawienia."};
    if (has(e, "przekroczono limit prób")) {
        // The advice names a model that still exists: the current Gemini OCR default.
        const std::string model(models::find("gemini")->ocr_model);
        return {false, "Serwer Niedostępny",
                "🛑 Google Gemini nie odpowiada po 3 próbach.\n\nPRZYCZYNA: Model '2.0-Flash' "
                "może być niestabilny (Preview) lub tekst jest zbyt długi.\nROZWIĄZANIE: "
                "Spróbuj przełączyć model na '" +
                    model + "' w ustawieniach."};
    }
    if (http::is_timeout_text(error_text)) return {false, "Przekroczono Czas", TIMEOUT_MESSAGE_PL};
    return {false, "Problem Techniczny", "Komunikat systemu:\n" + std::string(error_text)};
}

std::string translate_settings_error(std::string_view error_text) {
    const std::string e = lower_pl(error_text);
    // First: the window's own time limit, whose text carries no status of its own.
    if (http::is_timeout_text(error_text)) return TIMEOUT_MESSAGE_PL;
    if (has_status(e, "401") || has(e, "api_key_invalid"))
        return "⛔ Błąd Autoryzacji (401)\nSprawdź klucz API.";
    if (has_status(e, "429")) return "💸 Brak Środków (429)\nKonto dostawcy jest puste.";
    if (has_status(e, "404")) return "🔍 Nie znaleziono modelu (404)\nZła nazwa modelu lub URL.";
    if (has(e, "connection")) return "🔌 Błąd Połączenia\nSprawdź Base URL i internet.";
    return "❌ Błąd Techniczny:\n" + std::string(error_text);
}

}  // namespace kelvora::ai
