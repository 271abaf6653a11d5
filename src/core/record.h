#pragma once
// The clinical data record: a flat JSON object whose key order travels unchanged.
#include <optional>
#include <string_view>

#include "core/json.h"

namespace kelvora {

// Lenient number reading: absent, null, "", "None" or unparsable give the default.
double _safe_get_float(const Record& record, std::string_view key, double default_value = 0.0);
// Same, with a missing value told apart from zero.
std::optional<double> _safe_get_float_opt(const Record& record, std::string_view key);

// Python-style truthiness of a flag value.
bool is_truthy(const Json& value);

// The value under the key without copying it, or nullptr when absent (or not an object).
inline const Json* find_value(const Json& record, std::string_view key) {
    if (!record.is_object()) return nullptr;
    const auto it = record.find(key);
    return it == record.end() ? nullptr : &*it;
}

// Truthiness of the value under the key; absent is false.
inline bool truthy_at(const Json& record, std::string_view key) {
    const Json* v = find_value(record, key);
    return v != nullptr && is_truthy(*v);
}

// dict.get(key, default): the value under the key, or the default when absent (or not an object).
inline Json py_get(const Json& record, std::string_view key, Json default_value = nullptr) {
    if (!record.is_object()) return default_value;
    const auto it = record.find(key);
    return it == record.end() ? default_value : *it;
}

}  // namespace kelvora
