#pragma once
// Provider error texts to the Polish messages the user sees. Pure functions, shared by the
// background runner's error box and the AI settings window.
#include <string>
#include <string_view>

namespace kelvora::ai {

struct ErrorMessage {
    bool warning = false;  // a warning box; otherwise an error box
    std::string title;
    std::string message;
};

// A call that ran out of time, or whose server stopped sending.
inline constexpr const char* TIMEOUT_MESSAGE_PL =
    "⏱️ Przekroczono czas oczekiwania\nSerwer nie odpowiedział na czas. Spróbuj ponownie "
    "później.";

// The background task error box: rate limit, quota, bad key, Gemini out of attempts, or the
// system's message as it was.
[[nodiscard]] ErrorMessage translate_ai_error(std::string_view error_text);

// The AI settings window's message after a failed model fetch or test.
[[nodiscard]] std::string translate_settings_error(std::string_view error_text);

}  // namespace kelvora::ai
