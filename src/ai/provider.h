#pragma once
// The four model providers. Their identifiers are the strings stored in the settings files and
// sent to the settings window; the enum is what code compares.
#include <array>
#include <optional>
#include <string_view>

namespace kelvora::ai {

enum class Provider { Gemini, OpenAI, Claude, Custom };

// In the fixed order of the settings (and of their initialisation).
inline constexpr std::array<Provider, 4> ALL_PROVIDERS = {Provider::Gemini, Provider::OpenAI,
                                                          Provider::Claude, Provider::Custom};

[[nodiscard]] constexpr const char* provider_id(Provider p) {
    switch (p) {
        case Provider::Gemini:
            return "gemini";
        case Provider::OpenAI:
            return "openai";
        case Provider::Claude:
            return "claude";
        case Provider::Custom:
            return "custom";
    }
    return "gemini";
}

// Exact, case-sensitive identifiers only.
[[nodiscard]] constexpr std::optional<Provider> provider_from_id(std::string_view id) {
    for (const Provider p : ALL_PROVIDERS)
        if (id == provider_id(p)) return p;
    return std::nullopt;
}

}  // namespace kelvora::ai
