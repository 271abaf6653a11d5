#pragma once
// The clinical data record: a flat JSON object whose key order travels unchanged.
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

namespace kelvora {

using Json = nlohmann::ordered_json;
using Record = nlohmann::ordered_json;

// Lenient number reading: absent, null, "", "None" or unparsable give the default.
double _safe_get_float(const Record& record, std::string_view key, double default_value = 0.0);
// Same, with a missing value told apart from zero.
std::optional<double> _safe_get_float_opt(const Record& record, std::string_view key);

// Python-style truthiness of a flag value.
bool is_truthy(const Json& value);

}  // namespace kelvora
