#pragma once
// The pure half of the AI settings window: completing a section, the offered lists, list
// ordering after a fetch, and the section the window writes.
#include <QString>
#include <array>
#include <map>
#include <string>
#include <vector>

#include "ai/provider.h"
#include "core/json.h"

namespace kelvora::aisettings {

inline constexpr std::array<const char*, 4> PROVIDERS = {
    ai::provider_id(ai::Provider::Gemini), ai::provider_id(ai::Provider::OpenAI),
    ai::provider_id(ai::Provider::Claude), ai::provider_id(ai::Provider::Custom)};
// The OpenAI-compatible aggregator used when the custom base URL field is empty.
inline constexpr const char* CUSTOM_DEFAULT_BASE_URL = "https://openrouter.ai/api/v1";

using ModelLists = std::map<std::string, std::vector<std::string>>;

// Built-in lists (the one model table for the three fixed providers).
[[nodiscard]] std::vector<std::string> builtin_models(const std::string& provider);
// Favourite identifiers of the custom endpoint, in the order they are put first.
[[nodiscard]] const std::vector<std::string>& custom_favourites();

// The window's working copy: a deep copy completed with route keys, four provider sections
// and per-route model names. `settings` null or not an object: the default section.
[[nodiscard]] Json complete_section(const Json& settings, const Json& default_section);
// The lists offered in the model fields: the copy's model_cache, else the built-in lists;
// "custom" always present.
[[nodiscard]] ModelLists offered_lists(const Json& working_copy);

// A custom endpoint may list a million models: a list keeps at most this many names (in the
// fields and in the profile's model_cache), each at most this long.
inline constexpr std::size_t MAX_MODEL_NAMES = 5000;
inline constexpr std::size_t MAX_MODEL_NAME_BYTES = 256;

// A fetched list as the window shows it, cut to MAX_MODEL_NAMES after ordering. `usable`
// (optional) receives how many names there were before the cut.
[[nodiscard]] std::vector<std::string> order_fetched(const std::string& provider,
                                                     std::vector<std::string> ids,
                                                     std::size_t* usable = nullptr);

struct ProviderValues {
    std::string key, base_url, ocr_model, report_model;
};
// The section written on save, keys in their fixed order, every text trimmed.
[[nodiscard]] Json build_section(const std::string& ocr_provider,
                                 const std::string& report_provider,
                                 const std::map<std::string, ProviderValues>& values,
                                 const ModelLists& cached);

// The two lines of the left pane's AI status box for a section.
struct StatusTexts {
    QString report;  // "RAPORT: <model>"
    QString ocr;     // "OCR:  <model>"
};
[[nodiscard]] StatusTexts ai_status_texts(const Json& section);
[[nodiscard]] QString shorten_model_name(const QString& name);

// "Gemini", "Openai", ...: the first letter in capitals, the rest in lower case.
[[nodiscard]] QString capitalized(const QString& provider);

}  // namespace kelvora::aisettings
