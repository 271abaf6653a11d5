/*
 * Gives UTF-8 text Python-like case mapping, trimming, replacing and length, independent of the C
 * locale. Case mapping, trimming and counting all walk the bytes through decode, which reports
 * length 0 for a malformed sequence; callers then take that single byte as one unit or stop, so
 * bad input neither stalls a loop nor gets lost. Replacement works on plain bytes instead. Case
 * mapping knows fixed ranges of Latin, Greek and Cyrillic letters, and other characters pass
 * through unchanged.
 */
#include "core/text.h"

#include <cstdint>

namespace kelvora {
namespace {

// Decodes one code point at text[i]; a malformed sequence yields length 0.
struct Decoded {
    char32_t cp;
    // Test this and not cp for failure: a NUL byte decodes to cp 0 with length 1.
    std::size_t len;
};

// Needs i < text.size(). The lead byte gives the length and top bits, and each following byte adds
// six: C5 82 gives 5, then 5 * 64 + 2 = 0x142 (ł).
Decoded decode(std::string_view text, std::size_t i) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    if (b0 < 0x80) return {b0, 1};
    std::size_t len = 0;
    char32_t cp = 0;
    if ((b0 & 0xE0) == 0xC0) {
        len = 2;
        cp = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3;
        cp = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4;
        cp = b0 & 0x07;
    } else {
        return {0, 0};
    }
    // Checked before the loop, which would otherwise read past the end of a sequence cut short.
    if (i + len > text.size()) return {0, 0};
    for (std::size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(text[i + k]);
        if ((b & 0xC0) != 0x80) return {0, 0};
        cp = (cp << 6) | (b & 0x3F);
    }
    // Reject overlong forms and surrogates so they pass through as raw bytes.
    static constexpr char32_t MIN_FOR_LEN[5] = {0, 0, 0x80, 0x800, 0x10000};
    // For example, C0 AF would give 0x2F in two bytes, below the minimum of 0x80 for that length,
    // and is refused.
    if (cp < MIN_FOR_LEN[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {0, 0};
    return {cp, len};
}

void encode(char32_t cp, std::string& out) { append_utf8(out, cp); }

// Latin Extended-A alternates upper/lower case pairs; the parity flips after U+0138.
bool latin_ext_a_is_upper(char32_t cp) {
    // Ą (0x0104) is even and upper case, but Ł (0x0141) is odd and upper case, hence separate
    // ranges. 0x0178 is left out because its lower-case partner is 0xFF, not its neighbour.
    if (cp >= 0x0100 && cp <= 0x0137) return cp % 2 == 0;
    if (cp >= 0x0139 && cp <= 0x0148) return cp % 2 == 1;
    if (cp >= 0x014A && cp <= 0x0177) return cp % 2 == 0;
    if (cp >= 0x0179 && cp <= 0x017E) return cp % 2 == 1;
    return false;
}

// Has the same ranges as the upper-case test with the parity reversed; change the two together.
bool latin_ext_a_is_lower(char32_t cp) {
    if (cp >= 0x0100 && cp <= 0x0137) return cp % 2 == 1;
    if (cp >= 0x0139 && cp <= 0x0148) return cp % 2 == 0;
    if (cp >= 0x014A && cp <= 0x0177) return cp % 2 == 1;
    if (cp >= 0x0179 && cp <= 0x017E) return cp % 2 == 0;
    return false;
}

void lower_one(char32_t cp, std::string& out) {
    if (cp >= 'A' && cp <= 'Z') return encode(cp + 32, out);
    // 0xD7 is the multiplication sign, which sits among the letters but has no case; 0xF7, the
    // division sign, is its counterpart in upper_one.
    if (cp >= 0xC0 && cp <= 0xDE && cp != 0xD7) return encode(cp + 32, out);
    if (latin_ext_a_is_upper(cp)) return encode(cp + 1, out);
    if (cp == 0x0178) return encode(0xFF, out);
    if (cp == 0x0130) {  // İ lowers to i + combining dot, as Python does
        encode('i', out);
        return encode(0x0307, out);
    }
    if (cp >= 0x0391 && cp <= 0x03A9 && cp != 0x03A2) return encode(cp + 32, out);
    if (cp >= 0x0410 && cp <= 0x042F) return encode(cp + 32, out);
    // This Cyrillic row lies 80 below its lower case, not 32: Ё 0x0401 becomes ё 0x0451.
    if (cp >= 0x0400 && cp <= 0x040F) return encode(cp + 80, out);
    encode(cp, out);
}

void upper_one(char32_t cp, std::string& out) {
    if (cp >= 'a' && cp <= 'z') return encode(cp - 32, out);
    if (cp >= 0xE0 && cp <= 0xFE && cp != 0xF7) return encode(cp - 32, out);
    // One code point becomes two here, so the result can have more characters than the input.
    if (cp == 0xDF) {  // ß has no single upper-case letter
        out += "SS";
        return;
    }
    if (cp == 0xFF) return encode(0x0178, out);
    if (latin_ext_a_is_lower(cp)) return encode(cp - 1, out);
    if (cp == 0x0131) return encode('I', out);
    if (cp == 0x017F) return encode('S', out);
    // Has to precede the Greek range below, where final sigma would become 0x03A2, which is not a
    // letter.
    if (cp == 0x03C2) return encode(0x03A3, out);
    if (cp >= 0x03B1 && cp <= 0x03C9) return encode(cp - 32, out);
    if (cp >= 0x0430 && cp <= 0x044F) return encode(cp - 32, out);
    if (cp >= 0x0450 && cp <= 0x045F) return encode(cp - 80, out);
    encode(cp, out);
}

// fn appends its own output, so it may write more than one code point for each it receives.
template <typename Fn>
std::string map_code_points(std::string_view text, Fn fn) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const Decoded d = decode(text, i);
        if (d.len == 0) {
            // Only one byte is copied before decoding resumes at the next, so valid letters after
            // a bad byte are still mapped.
            out += text[i];
            ++i;
            continue;
        }
        fn(d.cp, out);
        i += d.len;
    }
    return out;
}

}  // namespace

Utf8CodePoint decode_utf8_at(std::string_view text, std::size_t i) noexcept {
    // decode reads text[i] unchecked, so the bound is tested here. Length 0 thus means either the
    // end or a malformed sequence, and a looping caller must advance by itself.
    if (i >= text.size()) return {0, 0};
    const Decoded d = decode(text, i);
    return {d.cp, d.len};
}

std::string py_lower(std::string_view text) { return map_code_points(text, lower_one); }

std::string py_upper(std::string_view text) { return map_code_points(text, upper_one); }

bool is_py_space(char32_t cp) noexcept {
    // Zero-width space (0x200B) and the byte order mark (0xFEFF) are not in the set, so trimming
    // keeps them.
    return (cp >= 0x09 && cp <= 0x0D) || (cp >= 0x1C && cp <= 0x20) || cp == 0x85 || cp == 0xA0 ||
           cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 ||
           cp == 0x202F || cp == 0x205F || cp == 0x3000;
}

// The result points into the caller's buffer and is valid only as long as that is.
std::string_view py_lstrip_view(std::string_view text) noexcept {
    std::size_t begin = 0;
    while (begin < text.size()) {
        const Decoded d = decode(text, begin);
        if (d.len == 0 || !is_py_space(d.cp)) break;
        begin += d.len;
    }
    return text.substr(begin);
}

std::string_view py_strip_view(std::string_view text) noexcept {
    text = py_lstrip_view(text);
    // Scan forwards to find where the trailing white space starts: UTF-8 cannot be
    // decoded backwards safely when it may be malformed.
    std::size_t end = 0;
    for (std::size_t i = 0; i < text.size();) {
        const Decoded d = decode(text, i);
        const std::size_t len = d.len == 0 ? 1 : d.len;
        // end follows the last character that is not white space: for "a b " it goes 1, 1, 3, 3,
        // giving "a b". A malformed byte counts as text and is kept.
        if (d.len == 0 || !is_py_space(d.cp)) end = i + len;
        i += len;
    }
    return text.substr(0, end);
}

std::string py_strip(std::string_view text) { return std::string(py_strip_view(text)); }

std::string py_replace(std::string_view text, std::string_view from, std::string_view to) {
    // An empty pattern would match at pos forever without moving on, so the text is returned
    // unchanged.
    if (from.empty()) return std::string(text);
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (true) {
        const std::size_t hit = text.find(from, pos);
        if (hit == std::string_view::npos) break;
        out.append(text.substr(pos, hit - pos));
        out.append(to);
        // Continues after the match in the source, so inserted text is not searched again:
        // replacing "aa" with "b" in "aaa" gives "ba".
        pos = hit + from.size();
    }
    out.append(text.substr(pos));
    return out;
}

// Counts code points, not bytes: "łó" is 4 bytes and gives 2. Each malformed byte counts as one.
std::size_t py_len(std::string_view text) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < text.size(); ++n) {
        const Decoded d = decode(text, i);
        i += d.len == 0 ? 1 : d.len;
    }
    return n;
}

void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        // Surrogates, like values above 0x10FFFF, append nothing, so what is written here can be
        // read back by decode.
        if (cp >= 0xD800 && cp <= 0xDFFF) return;
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp <= 0x10FFFF) {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace kelvora
