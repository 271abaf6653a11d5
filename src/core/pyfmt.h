#pragma once
// Number and value text exactly as the original Python program printed it.
#include <nlohmann/json.hpp>
#include <string>

namespace kelvora {

// Shortest round-trip form with ".0" for whole values: 72.0, 250.0, 1e-05, inf, nan.
std::string py_float(double value);
// Python's round(value, ndigits): the correctly rounded decimal, ties to even.
double py_round(double value, int ndigits);
// Python's str() of a JSON value (numbers as above, texts as themselves, True/False/None).
std::string py_str(const nlohmann::ordered_json& value);

// Python's f"{value:.{decimals}f}": correctly rounded fixed point, independent of the C locale.
std::string py_fixed(double value, int decimals);

}  // namespace kelvora
