/*
 * Turns loosely typed record values into numbers and flags the way Python would. A lookup rejects
 * absent and null values, hands back native numbers directly, and sends text through comma
 * replacement, stripping and a strict whole-string parse. Unusable input ends as an empty
 * optional, which the defaulting variant replaces with the caller's default. Nothing here keeps
 * state or changes the record.
 */
#include "core/record.h"

#include <charconv>
#include <cmath>
#include <string>

#include "core/pyfmt.h"
#include "core/text.h"

namespace kelvora {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A decimal number with optional sign, fraction and exponent, and nothing else.
// Python's float() would also take "inf" and "nan"; a clinical value never is one.
std::optional<double> parse_decimal(std::string_view s) {
    std::size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    // from_chars accepts no leading plus, so the parse starts after the sign and the sign is put
    // back at the end.
    const std::size_t number_start = i;
    std::size_t int_digits = 0;
    while (i < s.size() && is_digit(s[i])) ++i, ++int_digits;
    std::size_t frac_digits = 0;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && is_digit(s[i])) ++i, ++frac_digits;
    }
    // One digit on either side of the point is enough: "5." and ".5" pass, "." and "-" do not.
    if (int_digits + frac_digits == 0) return std::nullopt;
    bool negative_exponent = false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative_exponent = s[i++] == '-';
        std::size_t exp_digits = 0;
        while (i < s.size() && is_digit(s[i])) ++i, ++exp_digits;
        if (exp_digits == 0) return std::nullopt;
    }
    // Leftover characters reject the whole text: "12 mg" stops at the space and gives nothing, not
    // 12.
    if (i != s.size()) return std::nullopt;
    double value = 0.0;
    const auto res = std::from_chars(s.data() + number_start, s.data() + s.size(), value);
    // from_chars reports overflow and underflow with the same code, so the exponent's sign
    // decides: "1e-400" becomes 0, "1e400" is rejected.
    if (res.ec == std::errc::result_out_of_range) {
        // Underflow reads as zero, as in Python; overflow would be infinite: unusable.
        if (!negative_exponent) return std::nullopt;
        value = 0.0;
    } else if (res.ec != std::errc() || res.ptr != s.data() + s.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

}  // namespace

std::optional<double> _safe_get_float_opt(const Record& record, std::string_view key) {
    if (!record.is_object()) return std::nullopt;
    const auto it = record.find(key);
    if (it == record.end() || it->is_null()) return std::nullopt;
    const Json& value = *it;
    if (value.is_number()) {
        const double d = value.get<double>();
        if (!std::isfinite(d)) return std::nullopt;
        return d;
    }
    if (!value.is_string()) return std::nullopt;  // booleans, lists: not numbers
    const auto& text = value.get_ref<const std::string&>();
    if (text.empty() || text == "None") return std::nullopt;
    // A decimal comma becomes a point, so " 7,2 " reads as 7.2. A thousands comma fails: "1,234.5"
    // turns into "1.234.5", which stops at the second point.
    return parse_decimal(py_strip(py_replace(text, ",", ".")));
}

double _safe_get_float(const Record& record, std::string_view key, double default_value) {
    return _safe_get_float_opt(record, key).value_or(default_value);
}

// Text counts by length, not meaning, so "0" and "False" are true. NaN is also true, because it
// differs from 0.0.
bool is_truthy(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null:
        case Json::value_t::discarded:
            return false;
        case Json::value_t::boolean:
            return value.get<bool>();
        case Json::value_t::number_integer:
            return value.get<std::int64_t>() != 0;
        case Json::value_t::number_unsigned:
            return value.get<std::uint64_t>() != 0;
        case Json::value_t::number_float:
            return value.get<double>() != 0.0;
        case Json::value_t::string:
            return !value.get_ref<const std::string&>().empty();
        case Json::value_t::array:
        case Json::value_t::object:
            return !value.empty();
        case Json::value_t::binary:
            return !value.get_binary().empty();
    }
    return false;
}

}  // namespace kelvora
