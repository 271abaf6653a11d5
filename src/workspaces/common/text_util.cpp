/*
 * Reads UTF-8 text character by character for searching, case mapping and counting, and turns JSON
 * values into form text. decode_at is the base: the loops built on it step forward by the size it
 * returns, which is at least 1, so they end even on ill-formed input. Searches without regard to
 * case decode the needle once with decode_all, then try match_ignoring_case at one character after
 * another. Nothing is kept between calls.
 */
#include "workspaces/common/text_util.h"

#include <charconv>
#include <exception>

#include "core/pyfmt.h"

namespace kelvora::workspaces::detail {

namespace {

[[nodiscard]] bool is_continuation(unsigned char byte) noexcept { return (byte & 0xC0) == 0x80; }

// The code points as a list, ill-formed bytes included as INVALID_CODE_POINT.
[[nodiscard]] std::u32string decode_all(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const Decoded d = decode_at(text, pos);
        out.push_back(d.cp);
        pos += d.size;
    }
    return out;
}

// Case-insensitive comparison of the text at `pos` with a lower-case needle; on success
// returns the matched length in bytes.
[[nodiscard]] std::size_t match_ignoring_case(std::string_view text, std::size_t pos,
                                              const std::u32string& needle) noexcept {
    // The matched length can differ from the needle's: U+0130 takes two bytes in the text and
    // matches a one-byte i. Zero means no match, and an empty needle gives zero too, so callers
    // deal with that case first.
    std::size_t at = pos;
    for (const char32_t want : needle) {
        if (at >= text.size()) return 0;
        const Decoded d = decode_at(text, at);
        if (d.cp == INVALID_CODE_POINT || to_lower(d.cp) != want) return 0;
        at += d.size;
    }
    return at - pos;
}

}  // namespace

Decoded decode_at(std::string_view text, std::size_t pos) noexcept {
    const auto b0 = static_cast<unsigned char>(text[pos]);
    if (b0 < 0x80) return {b0, 1};
    std::size_t need = 0;
    char32_t cp = 0;
    // Bounds for the second byte alone, narrowed below for four lead bytes: after E0 and F0 they
    // shut out overlong forms, after ED the surrogates, after F4 anything above U+10FFFF.
    unsigned char lo = 0x80;
    unsigned char hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1;
        cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2;
        cp = b0 & 0x0F;
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3;
        cp = b0 & 0x07;
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;
    } else {
        return {INVALID_CODE_POINT, 1};
    }
    if (pos + need >= text.size()) return {INVALID_CODE_POINT, 1};
    for (std::size_t i = 1; i <= need; ++i) {
        const auto b = static_cast<unsigned char>(text[pos + i]);
        if (i == 1 ? (b < lo || b > hi) : !is_continuation(b)) return {INVALID_CODE_POINT, 1};
        // Each continuation byte adds six bits: C5 82 gives 5, then 5 * 64 + 2 = 0x142, the letter
        // ł.
        cp = (cp << 6) | (b & 0x3F);
    }
    return {cp, need + 1};
}

char32_t to_lower(char32_t cp) noexcept {
    if (cp >= 'A' && cp <= 'Z') return cp + 32;
    if (cp < 0xC0 || cp > 0x17E) return cp;
    // Capitals sit 0x20 below their small letters here; 0xD7 is the multiplication sign and has no
    // case.
    if (cp <= 0xDE) return cp == 0xD7 ? cp : cp + 0x20;
    if (cp < 0x100) return cp;
    if (cp == 0x130) return U'i';
    // From here on capitals and small letters alternate, but the parity of the capital changes
    // between blocks: Ą is 0x104 (even), Ł is 0x141 and Ż 0x17B (odd). One parity rule for all
    // would map letters to the wrong neighbour.
    if (cp <= 0x137) return (cp % 2 == 0) ? cp + 1 : cp;
    if (cp >= 0x139 && cp <= 0x148) return (cp % 2 == 1) ? cp + 1 : cp;
    if (cp >= 0x14A && cp <= 0x177) return (cp % 2 == 0) ? cp + 1 : cp;
    if (cp == 0x178) return 0xFF;
    if (cp >= 0x179) return (cp % 2 == 1) ? cp + 1 : cp;
    return cp;
}

char32_t to_upper(char32_t cp) noexcept {
    if (cp >= 'a' && cp <= 'z') return cp - 32;
    if (cp == 0xB5) return 0x39C;
    if (cp < 0xE0 || cp > 0x17F) return cp;
    if (cp <= 0xFE) return cp == 0xF7 ? cp : cp - 0x20;
    if (cp == 0xFF) return 0x178;
    if (cp < 0x100) return cp;
    if (cp == 0x131) return U'I';
    if (cp <= 0x137) return (cp % 2 == 1) ? cp - 1 : cp;
    if (cp >= 0x13A && cp <= 0x148) return (cp % 2 == 0) ? cp - 1 : cp;
    if (cp >= 0x14B && cp <= 0x177) return (cp % 2 == 1) ? cp - 1 : cp;
    if (cp >= 0x17A && cp <= 0x17E) return (cp % 2 == 0) ? cp - 1 : cp;
    if (cp == 0x17F) return U'S';
    return cp;
}

std::string to_lower(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const Decoded d = decode_at(text, pos);
        if (d.cp == INVALID_CODE_POINT) {
            out.push_back(text[pos]);
        } else {
            append_utf8(out, to_lower(d.cp));
        }
        pos += d.size;
    }
    return out;
}

std::string upper_first(std::string_view text) {
    if (text.empty()) return {};
    const Decoded d = decode_at(text, 0);
    if (d.cp == INVALID_CODE_POINT) return std::string(text);
    std::string out;
    out.reserve(text.size() + 1);
    append_utf8(out, to_upper(d.cp));
    out.append(text.substr(d.size));
    return out;
}

std::size_t count_code_points(std::string_view text) noexcept {
    std::size_t count = 0;
    for (std::size_t pos = 0; pos < text.size(); ++count) pos += decode_at(text, pos).size;
    return count;
}

std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
    return py_replace(text, from, to);
}

// One pass can leave new matches: four blanks, with two replaced by one, give two, and the next
// pass gives one.
std::string replace_until_gone(std::string_view text, std::string_view from, std::string_view to) {
    std::string out(text);
    while (contains(out, from)) out = replace_all(out, from, to);
    return out;
}

// The pieces are views into text and live only as long as its buffer. There is one more piece than
// separators: a,,b gives a, an empty piece and b. An empty separator would never move pos forward.
std::vector<std::string_view> split(std::string_view text, std::string_view separator) {
    std::vector<std::string_view> pieces;
    std::size_t pos = 0;
    for (std::size_t hit = text.find(separator); hit != std::string_view::npos;
         hit = text.find(separator, pos)) {
        pieces.push_back(text.substr(pos, hit - pos));
        pos = hit + separator.size();
    }
    pieces.push_back(text.substr(pos));
    return pieces;
}

std::string erase_ignoring_case(std::string_view text, std::string_view needle) {
    const std::u32string want = decode_all(needle);
    if (want.empty()) return std::string(text);
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        // A single pass: characters that come together around a deleted match are not looked at
        // again, so ab taken from aabb leaves ab.
        if (const std::size_t len = match_ignoring_case(text, pos, want); len > 0) {
            pos += len;
            continue;
        }
        const std::size_t size = decode_at(text, pos).size;
        out.append(text.substr(pos, size));
        pos += size;
    }
    return out;
}

bool contains_ignoring_case(std::string_view text, std::string_view needle) {
    const std::u32string want = decode_all(needle);
    if (want.empty()) return true;
    for (std::size_t pos = 0; pos < text.size(); pos += decode_at(text, pos).size) {
        if (match_ignoring_case(text, pos, want) > 0) return true;
    }
    return false;
}

// The marks go in pairs, so ### Leki becomes # Leki. Trimming comes last to remove the blanks a
// deleted mark leaves at the edge.
std::string strip_bold_and_headings(std::string_view text) {
    const std::string out = replace_all(replace_all(text, "**", ""), "##", "");
    return std::string(py_strip_view(out));
}

std::optional<double> parse_py_float(std::string_view text) {
    text = py_strip_view(text);
    bool negative = false;
    // from_chars takes a minus but no plus, so the sign is dealt with here; a second sign is then
    // refused, or +-5 would read as -5.
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty() || text.front() == '+' || text.front() == '-') return std::nullopt;
    double value = 0.0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Out-of-range literals are refused rather than turned into inf or zero.
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return negative ? -value : value;
}

bool is_falsy(const Json& value) {
    if (value.is_null()) return true;
    if (value.is_boolean()) return !value.get<bool>();
    if (value.is_number_integer()) return value.get<long long>() == 0;
    if (value.is_number_unsigned()) return value.get<unsigned long long>() == 0;
    if (value.is_number_float()) return value.get<double>() == 0.0;
    if (value.is_string()) return value.get_ref<const std::string&>().empty();
    return value.empty();
}

std::string text_form(const Json& value) {
    if (value.is_string()) return value.get<std::string>();
    if (is_falsy(value)) return {};
    if (value.is_array()) {
        std::string out;
        for (const Json& item : value) {
            // Items with an empty form are dropped, so [0, "x"] gives just x, while an object
            // below keeps the key of an empty value as a line.
            std::string line = text_form(item);
            if (line.empty()) continue;
            if (!out.empty()) out.push_back('\n');
            out += line;
        }
        return out;
    }
    if (value.is_object()) {
        std::string out;
        for (const auto& [key, item] : value.items()) {
            if (!out.empty()) out.push_back('\n');
            out += key;
            out += ": ";
            out += text_form(item);
        }
        return out;
    }
    return py_str(value);
}

// Bytes are enough here: no byte of a multi-byte UTF-8 character equals a bracket, quote or
// backslash. The text need not be valid JSON; a closing bracket with none open is ignored, so
// depth cannot wrap below zero. With limit 2, [[[ returns true at the third bracket.
bool json_nesting_exceeds(std::string_view text, std::size_t limit) noexcept {
    std::size_t depth = 0;
    bool in_string = false;
    bool escaped = false;
    for (const char c : text) {
        if (in_string) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                in_string = false;
            }
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit) return true;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return false;
}

std::string current_exception_text() {
    try {
        // Rethrows the current exception to learn its type; with none being handled, a bare throw
        // ends the program.
        throw;
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "nieznany błąd";
    }
}

}  // namespace kelvora::workspaces::detail
