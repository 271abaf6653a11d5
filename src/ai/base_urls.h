#pragma once
// Where the three fixed providers live. Each can be pointed elsewhere (a test server, a
// corporate gateway) by an environment variable; the override is logged as a warning once.
#include <string>
#include <string_view>

namespace kelvora::ai {

inline constexpr const char* GEMINI_DEFAULT_BASE_URL = "https://generativelanguage.googleapis.com";
inline constexpr const char* OPENAI_DEFAULT_BASE_URL = "https://api.openai.com/v1";
inline constexpr const char* ANTHROPIC_DEFAULT_BASE_URL = "https://api.anthropic.com";

// Without a trailing slash. Gemini's and Anthropic's are without the version path, OpenAI's
// with "/v1", the way each provider's SDK spells its base URL.
[[nodiscard]] std::string gemini_base_url();     // KELVORA_GEMINI_BASE_URL
[[nodiscard]] std::string openai_base_url();     // KELVORA_OPENAI_BASE_URL
[[nodiscard]] std::string anthropic_base_url();  // KELVORA_ANTHROPIC_BASE_URL

// An override in force is logged once (a warning naming the variable and the address) when a
// client first takes it; this logs every one in force now.
void announce_base_url_overrides();

// A plain http:// address of another machine: the key and the texts would cross the network
// readable. Loopback addresses (a local model server) are not.
[[nodiscard]] bool is_unencrypted_remote(std::string_view url);
// Logs a warning naming such an address, once per address.
void warn_if_unencrypted(std::string_view url);

[[nodiscard]] std::string strip_trailing_slashes(std::string url);

}  // namespace kelvora::ai
