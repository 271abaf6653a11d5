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
};

struct CharInfo {
    std::uint8_t flags = 0;
    std::uint8_t len = 1;  // bytes taken by the character
};

namespace detail {
extern const std::uint8_t ASCII_FLAGS[128];
CharInfo classify_multibyte(std::string_view text, std::size_t pos);
std::size_t start_of_char_before(std::string_view text, std::size_t pos);
}  // namespace detail

// The character starting at pos (pos < text.size()).
inline CharInfo char_at(std::string_view text, std::size_t pos) {
    const auto byte = static_cast<unsigned char>(text[pos]);
    if (byte < 0x80) return {detail::ASCII_FLAGS[byte], 1};
    return detail::classify_multibyte(text, pos);
}

// Flags of the character ending at pos; 0 at the start of the text.
inline std::uint8_t flags_before(std::string_view text, std::size_t pos) {
    if (pos == 0) return 0;
    const auto byte = static_cast<unsigned char>(text[pos - 1]);
    if (byte < 0x80) return detail::ASCII_FLAGS[byte];
    const std::size_t start = detail::start_of_char_before(text, pos);
    const CharInfo info = detail::classify_multibyte(text, start);
    // A lead byte whose sequence does not end exactly here does not own the last byte.
    return start + info.len == pos ? info.flags : 0;
}

// Flags of the character at pos; 0 at the end of the text.
inline std::uint8_t flags_at(std::string_view text, std::size_t pos) {
    return pos < text.size() ? char_at(text, pos).flags : 0;
}

// Lower-cases one LETTER character in place into out (ASCII or a two-byte Polish letter).
// Returns the bytes written.
std::size_t fold_letter(std::string_view text, std::size_t pos, std::size_t len, char* out);

}  // namespace kelvora::rodo
