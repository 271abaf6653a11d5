/*
 * Decides which character class a byte or a UTF-8 sequence belongs to for the scrubber's passes.
 * ASCII is answered from BYTE_FLAGS alone; a byte marked LEAD sends char_at on to
 * classify_multibyte, which decodes the sequence and tests for Polish letters, then white space,
 * then letters and numbers of other scripts. Reading backwards, char_before takes a candidate
 * start from start_of_char_before and classifies from there.
 */
#include "privacy/text_classes.h"

#include "platform/unicode/unicode.h"

namespace kelvora::rodo {
namespace detail {

namespace {

constexpr std::uint8_t byte_flags_of(int c) {
    if (c >= 0xC2 && c <= 0xF4) return LEAD;
    std::uint8_t f = 0;
    if (c >= '0' && c <= '9') f |= DIGIT | WORD;
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) f |= LETTER | WORD;
    if (c == '_') f |= WORD;
    if (c == ' ' || (c >= '\t' && c <= '\r') || (c >= 0x1C && c <= 0x1F)) f |= SPACE;
    if (c == ',') f |= COMMA;
    return f;
}

constexpr bool is_cont(unsigned char b) { return (b & 0xC0) == 0x80; }

// Code point and length of a well-formed sequence at pos, or length 0 when ill-formed.
struct Decoded {
    char32_t cp = 0;
    std::uint8_t len = 0;
};

// The remaining length is checked before further bytes are read, so a sequence cut off by the end
// of the text counts as ill-formed. "ł" is C5 82: 5 shifted left by 6, combined with 2, is 0x142.
Decoded decode(std::string_view text, std::size_t pos) {
    const std::size_t avail = text.size() - pos;
    const auto b0 = static_cast<unsigned char>(text[pos]);
    auto at = [&](std::size_t i) { return static_cast<unsigned char>(text[pos + i]); };
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        if (avail < 2 || !is_cont(at(1))) return {};
        return {static_cast<char32_t>(((b0 & 0x1F) << 6) | (at(1) & 0x3F)), 2};
    }
    if (b0 >= 0xE0 && b0 <= 0xEF) {
        if (avail < 3) return {};
        const unsigned char b1 = at(1);
        // The second byte's bounds shut out overlong forms after E0 and surrogates after ED; the
        // four-byte case does the same for overlong forms after F0 and values above 0x10FFFF after
        // F4.
        const unsigned char lo = b0 == 0xE0 ? 0xA0 : 0x80;
        const unsigned char hi = b0 == 0xED ? 0x9F : 0xBF;
        if (b1 < lo || b1 > hi || !is_cont(at(2))) return {};
        return {static_cast<char32_t>(((b0 & 0x0F) << 12) | ((b1 & 0x3F) << 6) | (at(2) & 0x3F)),
                3};
    }
    if (b0 >= 0xF0 && b0 <= 0xF4) {
        if (avail < 4) return {};
        const unsigned char b1 = at(1);
        const unsigned char lo = b0 == 0xF0 ? 0x90 : 0x80;
        const unsigned char hi = b0 == 0xF4 ? 0x8F : 0xBF;
        if (b1 < lo || b1 > hi || !is_cont(at(2)) || !is_cont(at(3))) return {};
        return {static_cast<char32_t>(((b0 & 0x07) << 18) | ((b1 & 0x3F) << 12) |
                                      ((at(2) & 0x3F) << 6) | (at(3) & 0x3F)),
                4};
    }
    return {};
}

// Must name the same letters as letter_len in the header. A letter known only here could enter a
// run built with char_before, and kinds_of_run, which advances by letter_len, would get a step of
// zero.
bool is_polish_letter(char32_t cp) {
    switch (cp) {
        case 0x0104:
        case 0x0105:
        case 0x0106:
        case 0x0107:
        case 0x0118:
        case 0x0119:
        case 0x0141:
        case 0x0142:
        case 0x0143:
        case 0x0144:
        case 0x00D3:
        case 0x00F3:
        case 0x015A:
        case 0x015B:
        case 0x0179:
        case 0x017A:
        case 0x017B:
        case 0x017C:
            return true;
        default:
            return false;
    }
}

bool is_unicode_space(char32_t cp) {
    return cp == 0x85 || cp == 0xA0 || cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) ||
           cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F || cp == 0x3000;
}

}  // namespace

// The entries are constant expressions, so the table is filled before any static initialiser that
// runs code.
const std::uint8_t BYTE_FLAGS[256] = {
#define KELVORA_F(c) byte_flags_of(c)
#define KELVORA_F8(c)                                                                     \
    KELVORA_F(c), KELVORA_F(c + 1), KELVORA_F(c + 2), KELVORA_F(c + 3), KELVORA_F(c + 4), \
        KELVORA_F(c + 5), KELVORA_F(c + 6), KELVORA_F(c + 7)
    KELVORA_F8(0),   KELVORA_F8(8),   KELVORA_F8(16),  KELVORA_F8(24),  KELVORA_F8(32),
    KELVORA_F8(40),  KELVORA_F8(48),  KELVORA_F8(56),  KELVORA_F8(64),  KELVORA_F8(72),
    KELVORA_F8(80),  KELVORA_F8(88),  KELVORA_F8(96),  KELVORA_F8(104), KELVORA_F8(112),
    KELVORA_F8(120), KELVORA_F8(128), KELVORA_F8(136), KELVORA_F8(144), KELVORA_F8(152),
    KELVORA_F8(160), KELVORA_F8(168), KELVORA_F8(176), KELVORA_F8(184), KELVORA_F8(192),
    KELVORA_F8(200), KELVORA_F8(208), KELVORA_F8(216), KELVORA_F8(224), KELVORA_F8(232),
    KELVORA_F8(240), KELVORA_F8(248),
#undef KELVORA_F8
#undef KELVORA_F
};

CharInfo classify_multibyte(std::string_view text, std::size_t pos) {
    const auto b0 = static_cast<unsigned char>(text[pos]);
    // Reached from char_before when a stray continuation byte follows an ASCII one: the ASCII byte
    // is the candidate start, and its length of 1 shows the caller that it does not own the stray
    // byte.
    if (b0 < 0x80) return {BYTE_FLAGS[b0], 1};
    const Decoded d = decode(text, pos);
    if (d.len == 0) return {0, 1};
    if (is_polish_letter(d.cp)) return {LETTER | WORD, d.len};
    if (is_unicode_space(d.cp)) return {SPACE, d.len};
    // A foreign letter such as "é" gets WORD without LETTER: it ends a run of name letters yet
    // still denies a word boundary there.
    return {static_cast<std::uint8_t>(unicode::is_letter_or_number(d.cp) ? WORD : 0), d.len};
}

// Looks back at most four bytes, the longest UTF-8 sequence, and never past the start of the text.
// With only continuation bytes in reach it returns the last byte itself. pos must be above 0, or
// pos - 1 wraps.
std::size_t start_of_char_before(std::string_view text, std::size_t pos) {
    for (std::size_t back = 1; back <= 4 && back <= pos; ++back) {
        if (!is_cont(static_cast<unsigned char>(text[pos - back]))) return pos - back;
    }
    return pos - 1;
}

}  // namespace detail

}  // namespace kelvora::rodo
