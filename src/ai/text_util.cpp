/*
 * Cuts, lowercases and repairs UTF-8 text without a locale. Prefix and repair both step through
 * the text with decode_at and move on by one byte where it reports an invalid sequence, so broken
 * input cannot stall them.
 */
#include "ai/text_util.h"

#include <cstdint>

namespace kelvora::ai {
namespace {

// Decodes one code point at `pos`; returns its length, or 0 for an invalid sequence.
std::size_t decode_at(std::string_view s, std::size_t pos, char32_t& cp) {
    const auto b0 = static_cast<unsigned char>(s[pos]);
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    }
    std::size_t len = 0;
    // The smallest value that needs this length; anything below is an overlong form. C0 AF would
    // decode to 0x2F and is rejected.
    char32_t min = 0;
    if ((b0 & 0xE0) == 0xC0) {
        len = 2;
        cp = b0 & 0x1F;
        min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3;
        cp = b0 & 0x0F;
        min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4;
        cp = b0 & 0x07;
        min = 0x10000;
    } else {
        return 0;
    }
    if (pos + len > s.size()) return 0;
    for (std::size_t i = 1; i < len; ++i) {
        const auto b = static_cast<unsigned char>(s[pos + i]);
        if ((b & 0xC0) != 0x80) return 0;
        // Each following byte adds six bits: C4 85 gives (4 << 6) | 5 = 0x105, "ą".
        cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return len;
}

}  // namespace

std::string utf8_prefix(std::string_view text, std::size_t count) {
    std::size_t pos = 0;
    for (std::size_t n = 0; n < count && pos < text.size(); ++n) {
        char32_t cp = 0;
        const std::size_t len = decode_at(text, pos, cp);
        // An invalid byte counts as one character.
        pos += len == 0 ? 1 : len;
    }
    return std::string(text.substr(0, pos));
}

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string lower_pl(std::string_view text) {
    std::string out = ascii_lower(text);
    static constexpr std::string_view PAIRS[][2] = {
        {"Ą", "ą"}, {"Ć", "ć"}, {"Ę", "ę"}, {"Ł", "ł"}, {"Ń", "ń"},
        {"Ó", "ó"}, {"Ś", "ś"}, {"Ź", "ź"}, {"Ż", "ż"},
    };
    // ascii_lower leaves bytes from 0x80 up alone, so "ŁÓDŹ" is "ŁÓdŹ" before this loop and "łódź"
    // after it.
    for (const auto& p : PAIRS) out = replace_all(out, p[0], p[1]);
    return out;
}

std::string valid_utf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        char32_t cp = 0;
        const std::size_t len = decode_at(text, pos, cp);
        if (len == 0) {
            // One U+FFFD per bad byte: a cut-off E2 82 gives two.
            out.append("\xEF\xBF\xBD");
            ++pos;
        } else {
            out.append(text.substr(pos, len));
            pos += len;
        }
    }
    return out;
}

}  // namespace kelvora::ai
