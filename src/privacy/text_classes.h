#pragma once
// Character classes of the scrubber over raw UTF-8 bytes. An ill-formed byte is one character
// of its own that belongs to no class, so it is never part of a match and passes through.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kelvora::rodo {

enum CharFlags : std::uint8_t {
    DIGIT = 1,   // 0-9
    SPACE = 2,   // any white space, line breaks included
    LETTER = 4,  // a-z, A-Z and the Polish letters: what a name or its neighbour is made of
    WORD = 8,    // a letter or digit of any script, or '_': what a word boundary looks at
    COMMA = 16,
    LEAD = 128,  // table only: a byte that may start a multi-byte character, decode it
};

struct CharInfo {
    std::uint8_t flags = 0;
    std::uint8_t len = 1;  // bytes taken by the character
};

namespace detail {
// Flags of every byte on its own; stray continuation and never-valid bytes are final (0).
extern const std::uint8_t BYTE_FLAGS[256];
CharInfo classify_multibyte(std::string_view text, std::size_t pos);
std::size_t start_of_char_before(std::string_view text, std::size_t pos);
}  // namespace detail

// The character starting at pos (pos < text.size()).
inline CharInfo char_at(std::string_view text, std::size_t pos) {
    const std::uint8_t flags = detail::BYTE_FLAGS[static_cast<unsigned char>(text[pos])];
    if (!(flags & LEAD)) return {flags, 1};
    return detail::classify_multibyte(text, pos);
}

// The character ending at pos (pos > 0).
inline CharInfo char_before(std::string_view text, std::size_t pos) {
    const auto byte = static_cast<unsigned char>(text[pos - 1]);
    if (byte < 0x80) return {detail::BYTE_FLAGS[byte], 1};
    const std::size_t start = detail::start_of_char_before(text, pos);
    const CharInfo info = detail::classify_multibyte(text, start);
    // A lead byte whose sequence does not end exactly here does not own the last byte.
    if (start + info.len == pos) return info;
    return {0, 1};
}

// Flags of the character ending at pos; 0 at the start of the text.
inline std::uint8_t flags_before(std::string_view text, std::size_t pos) {
    return pos == 0 ? 0 : char_before(text, pos).flags;
}

// Flags of the character at pos; 0 at the end of the text.
inline std::uint8_t flags_at(std::string_view text, std::size_t pos) {
    return pos < text.size() ? char_at(text, pos).flags : 0;
}

// Bytes of the LETTER character at pos, or 0 when there is none: the hot loop of the name
// passes, so it skips the general decoder.
inline std::size_t letter_len(std::string_view text, std::size_t pos) {
    const auto b0 = static_cast<unsigned char>(text[pos]);
    if (b0 < 0x80) return (detail::BYTE_FLAGS[b0] & LETTER) ? 1 : 0;
    if (pos + 1 >= text.size()) return 0;
    const auto b1 = static_cast<unsigned char>(text[pos + 1]);
    switch (b0) {
        case 0xC3:  // Ó ó
            return b1 == 0x93 || b1 == 0xB3 ? 2 : 0;
        case 0xC4:  // Ą ą Ć ć Ę ę
            return (b1 >= 0x84 && b1 <= 0x87) || b1 == 0x98 || b1 == 0x99 ? 2 : 0;
        case 0xC5:  // Ł ł Ń ń Ś ś Ź ź Ż ż
            return (b1 >= 0x81 && b1 <= 0x84) || b1 == 0x9A || b1 == 0x9B ||
                           (b1 >= 0xB9 && b1 <= 0xBC)
                       ? 2
                       : 0;
        default:
            return 0;
    }
}

// Lower-cases one LETTER character of len bytes at pos into out; returns the bytes written.
inline std::size_t fold_letter(std::string_view text, std::size_t pos, std::size_t len, char* out) {
    const auto b0 = static_cast<unsigned char>(text[pos]);
    if (len == 1) {
        out[0] = static_cast<char>(b0 >= 'A' && b0 <= 'Z' ? b0 | 0x20 : b0);
        return 1;
    }
    auto b1 = static_cast<unsigned char>(text[pos + 1]);
    // Upper-case Polish letters sit one code point below their small letter, except Ó.
    if (b0 == 0xC3) {
        b1 = 0xB3;
    } else if ((b0 == 0xC4 && (b1 == 0x84 || b1 == 0x86 || b1 == 0x98)) ||
               (b0 == 0xC5 &&
                (b1 == 0x81 || b1 == 0x83 || b1 == 0x9A || b1 == 0xB9 || b1 == 0xBB))) {
        b1 = static_cast<unsigned char>(b1 + 1);
    }
    out[0] = static_cast<char>(b0);
    out[1] = static_cast<char>(b1);
    return 2;
}

}  // namespace kelvora::rodo
