#pragma once
// Personal-data scrubber: PESEL numbers, phone numbers, name pairs and personal keys.
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace kelvora {

// Scrubbed copy of the text; invalid UTF-8 bytes pass through unchanged.
std::string clean_text(std::string_view text);
// Scrubbed copy of any JSON value, same shape.
nlohmann::ordered_json anonymize_structure(const nlohmann::ordered_json& value);

}  // namespace kelvora
