/*
 * Formats and rounds numbers and JSON values with the results Python gives. py_str walks a value
 * recursively: containers pass their items to py_repr, which quotes texts and hands the rest back
 * to py_str; floats go to py_float. The number functions let std::to_chars produce decimal digits
 * and work on those, so scaling in binary adds no error of its own. py_round sends negative digit
 * counts to round_to_tens, since a to_chars precision cannot reach left of the point.
 */
#include "core/pyfmt.h"

#include <charconv>
#include <cmath>
#include <string_view>

namespace kelvora {
namespace {

// Room for the exact expansion of any double: 309 integer digits and 1074 fraction digits.
constexpr int EXACT_DIGITS = 1074;
constexpr std::size_t EXACT_BUFFER = 1500;

// Python's repr of a text inside a list or dict.
std::string py_repr_text(const std::string& s) {
    // Double quotes are used when the text has an apostrophe but no double quote: it's becomes
    // "it's". With both kinds present the single quote stays and apostrophes inside are escaped.
    const bool use_double = s.find('\'') != std::string::npos && s.find('"') == std::string::npos;
    const char quote = use_double ? '"' : '\'';
    std::string out(1, quote);
    for (unsigned char c : s) {
        if (c == static_cast<unsigned char>(quote) || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7f) {
            static const char* HEX = "0123456789abcdef";
            out += "\\x";
            out += HEX[c >> 4];
            out += HEX[c & 15];
        } else {
            // Bytes from 0x80 up pass unchanged, which keeps UTF-8 letters whole.
            out += static_cast<char>(c);
        }
    }
    out += quote;
    return out;
}

std::string py_repr(const nlohmann::ordered_json& value) {
    return value.is_string() ? py_repr_text(value.get_ref<const std::string&>()) : py_str(value);
}

// Rounds the exact decimal expansion of |value| to a multiple of 10^-ndigits (ndigits < 0).
double round_to_tens(double value, int ndigits) {
    char buf[EXACT_BUFFER];
    // A fraction below the cut only matters to tell a tie from a value just above it.
    const double int_part = std::trunc(std::fabs(value));
    // With ndigits -1, 25.0 is a true tie and goes to the even 20, while 25.5 lies above the tie
    // and gives 30; the integer digits, "25" in both cases, would not tell them apart.
    const bool had_fraction = int_part != std::fabs(value);
    const auto res = std::to_chars(buf, buf + sizeof buf, int_part, std::chars_format::fixed, 0);
    if (res.ec != std::errc()) return value;
    std::string digits(buf, res.ptr);
    const std::size_t cut = static_cast<std::size_t>(-ndigits);
    // Pads short numbers so the tail has cut digits: 7 with ndigits -3 gives "007", an empty head
    // that becomes "0", and the result 0.
    if (digits.size() < cut) {
        digits.insert(0, cut - digits.size(), '0');
    }
    std::string head = digits.substr(0, digits.size() - cut);
    const std::string tail = digits.substr(digits.size() - cut);
    if (head.empty()) head = "0";
    bool round_up = false;
    if (tail[0] > '5') {
        round_up = true;
    } else if (tail[0] == '5') {
        const bool rest_zero = tail.find_first_not_of('0', 1) == std::string::npos && !had_fraction;
        round_up = !rest_zero || ((head.back() - '0') % 2 == 1);
    }
    if (round_up) {
        // Carries through trailing nines: 996 to tens has head "99", which turns to "00" and gets
        // a 1 in front, so the result is 1000.
        int i = static_cast<int>(head.size()) - 1;
        while (i >= 0 && head[static_cast<std::size_t>(i)] == '9') {
            head[static_cast<std::size_t>(i)] = '0';
            --i;
        }
        if (i < 0) {
            head.insert(0, 1, '1');
        } else {
            ++head[static_cast<std::size_t>(i)];
        }
    }
    head.append(cut, '0');
    double out = 0.0;
    std::from_chars(head.data(), head.data() + head.size(), out);
    return std::copysign(out, value);
}

}  // namespace

std::string py_float(double value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    char buf[64];
    // Without a precision, to_chars gives the shortest digits that read back as the same double,
    // as Python's repr does.
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
    std::string out;
    if (!sci.empty() && sci[0] == '-') {
        out += '-';
        sci.remove_prefix(1);
    }
    const std::size_t e_pos = sci.find('e');
    std::string digits;
    for (char c : sci.substr(0, e_pos))
        if (c != '.') digits += c;
    int exponent = 0;
    std::string_view exp_text = sci.substr(e_pos + 1);
    // from_chars does not accept a leading plus sign.
    if (!exp_text.empty() && exp_text[0] == '+') exp_text.remove_prefix(1);
    std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exponent);

    // Python switches to exponent form outside 1e-4 <= |x| < 1e16.
    const int decpt = exponent + 1;
    // decpt is where the point falls in the digits: 123.45 arrives as 1.2345e+02, so digits is
    // "12345", decpt is 3 and the last branch prints 123.45.
    const int ndigits = static_cast<int>(digits.size());
    // 0.0001 has decpt -3 and stays "0.0001"; 0.00001 has -4 and becomes "1e-05". At the other end
    // 1e16 has decpt 17 and becomes "1e+16".
    if (decpt <= -4 || decpt > 16) {
        out += digits[0];
        if (ndigits > 1) {
            out += '.';
            out.append(digits, 1);
        }
        out += exponent < 0 ? "e-" : "e+";
        const int mag = std::abs(exponent);
        if (mag < 10) out += '0';
        out += std::to_string(mag);
    } else if (decpt <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-decpt), '0');
        out += digits;
    } else if (decpt >= ndigits) {
        // 1500.0 has digits "15" and decpt 4: two zeros fill up to the point, and ".0" marks it as
        // a float.
        out += digits;
        out.append(static_cast<std::size_t>(decpt - ndigits), '0');
        out += ".0";
    } else {
        out.append(digits, 0, static_cast<std::size_t>(decpt));
        out += '.';
        out.append(digits, static_cast<std::size_t>(decpt));
    }
    return out;
}

double py_round(double value, int ndigits) {
    if (!std::isfinite(value)) return value;
    // Past these bounds Python returns the value itself, or a zero of its sign.
    if (ndigits > 323) return value;
    if (ndigits < -308) return 0.0 * value;
    if (ndigits < 0) return round_to_tens(value, ndigits);
    char buf[EXACT_BUFFER];
    // Rounds the exact stored value, not its short form: 2.675 is stored slightly below that, so
    // two digits give 2.67. Multiplying by 100 and dividing again could give another result.
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, ndigits);
    if (res.ec != std::errc()) return value;
    double out = value;
    std::from_chars(buf, res.ptr, out);
    return out;
}

std::string py_fixed(double value, int decimals) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    if (decimals < 0) decimals = 0;
    if (decimals > EXACT_DIGITS) decimals = EXACT_DIGITS;
    std::string buf(EXACT_BUFFER + static_cast<std::size_t>(decimals), '\0');
    const auto res = std::to_chars(buf.data(), buf.data() + buf.size(), value,
                                   std::chars_format::fixed, decimals);
    buf.resize(static_cast<std::size_t>(res.ptr - buf.data()));
    return buf;
}

std::string py_str(const nlohmann::ordered_json& value) {
    switch (value.type()) {
        case nlohmann::ordered_json::value_t::null:
            return "None";
        case nlohmann::ordered_json::value_t::boolean:
            return value.get<bool>() ? "True" : "False";
        case nlohmann::ordered_json::value_t::number_integer:
            return std::to_string(value.get<std::int64_t>());
        case nlohmann::ordered_json::value_t::number_unsigned:
            return std::to_string(value.get<std::uint64_t>());
        case nlohmann::ordered_json::value_t::number_float:
            return py_float(value.get<double>());
        case nlohmann::ordered_json::value_t::string:
            return value.get<std::string>();
        case nlohmann::ordered_json::value_t::array: {
            std::string out = "[";
            bool first = true;
            for (const auto& item : value) {
                if (!first) out += ", ";
                first = false;
                // Texts inside containers are quoted while a text on its own is not: ["a", null,
                // true] gives "['a', None, True]".
                out += py_repr(item);
            }
            return out + "]";
        }
        case nlohmann::ordered_json::value_t::object: {
            std::string out = "{";
            bool first = true;
            for (const auto& [key, item] : value.items()) {
                if (!first) out += ", ";
                first = false;
                out += py_repr_text(key) + ": " + py_repr(item);
            }
            return out + "}";
        }
        case nlohmann::ordered_json::value_t::binary:
        case nlohmann::ordered_json::value_t::discarded:
            break;
    }
    // Reached for binary and discarded values, which give empty text.
    return "";
}

}  // namespace kelvora
