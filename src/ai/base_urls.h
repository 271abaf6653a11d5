#pragma once
// Where the three fixed providers live. Each can be pointed elsewhere (a test server, a
// corporate gateway) by an environment variable; the override is announced once.
#include <string>

namespace kelvora::ai {

inline constexpr const char* GEMINI_DEFAULT_BASE_URL = "https://generativelanguage.googleapis.com";
inline constexpr const char* OPENAI_DEFAULT_BASE_URL = "https://api.openai.com/v1";
inline constexpr const char* ANTHROPIC_DEFAULT_BASE_URL = "https://api.anthropic.com";

// Without a trailing slash. Gemini's and Anthropic's are without the version path, OpenAI's
// with "/v1", the way each provider's SDK spells its base URL.
[[nodiscard]] std::string gemini_base_url();     // KELVORA_GEMINI_BASE_URL
[[nodiscard]] std::string openai_base_url();     // KELVORA_OPENAI_BASE_URL
[[nodiscard]] std::string anthropic_base_url();  // KELVORA_ANTHROPIC_BASE_URL

// Writes one console line per override in force, the first time only.
void announce_base_url_overrides();

[[nodiscard]] std::string strip_trailing_slashes(std::string url);

}  // namespace kelvora::ai
