// The Unicode services over the Win32 API, so that the Windows build needs no ICU.
#include <windows.h>

#include <stdexcept>
#include <string>

#include "platform/unicode/unicode.h"

namespace kelvora::unicode {

namespace {

constexpr UINT WINDOWS_1250 = 1250;

constexpr bool is_cont(unsigned char b) { return (b & 0xC0) == 0x80; }

// Decodes the well-formed sequence at pos into cp and returns its length, or 0 when ill-formed.
std::size_t decode(std::string_view text, std::size_t pos, char32_t& cp) {
    const std::size_t avail = text.size() - pos;
    const auto b0 = static_cast<unsigned char>(text[pos]);
    auto at = [&](std::size_t i) { return static_cast<unsigned char>(text[pos + i]); };
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    }
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        if (avail < 2 || !is_cont(at(1))) return 0;
        cp = static_cast<char32_t>(((b0 & 0x1F) << 6) | (at(1) & 0x3F));
        return 2;
    }
    if (b0 >= 0xE0 && b0 <= 0xEF) {
        if (avail < 3) return 0;
        const unsigned char lo = b0 == 0xE0 ? 0xA0 : 0x80;
        const unsigned char hi = b0 == 0xED ? 0x9F : 0xBF;
        if (at(1) < lo || at(1) > hi || !is_cont(at(2))) return 0;
        cp = static_cast<char32_t>(((b0 & 0x0F) << 12) | ((at(1) & 0x3F) << 6) | (at(2) & 0x3F));
        return 3;
    }
    if (b0 >= 0xF0 && b0 <= 0xF4) {
        if (avail < 4) return 0;
        const unsigned char lo = b0 == 0xF0 ? 0x90 : 0x80;
        const unsigned char hi = b0 == 0xF4 ? 0x8F : 0xBF;
        if (at(1) < lo || at(1) > hi || !is_cont(at(2)) || !is_cont(at(3))) return 0;
        cp = static_cast<char32_t>(((b0 & 0x07) << 18) | ((at(1) & 0x3F) << 12) |
                                   ((at(2) & 0x3F) << 6) | (at(3) & 0x3F));
        return 4;
    }
    return 0;
}

// A code point as UTF-16; returns the number of units.
int to_utf16(char32_t cp, wchar_t (&units)[2]) {
    if (cp < 0x10000) {
        units[0] = static_cast<wchar_t>(cp);
        return 1;
    }
    cp -= 0x10000;
    units[0] = static_cast<wchar_t>(0xD800 + (cp >> 10));
    units[1] = static_cast<wchar_t>(0xDC00 + (cp & 0x3FF));
    return 2;
}

}  // namespace

bool is_letter_or_number(char32_t cp) noexcept {
    wchar_t units[2];
    // The API classifies UTF-16 units one by one, so a character beyond the BMP is neither.
    if (to_utf16(cp, units) != 1) return false;
    WORD type = 0;
    if (!GetStringTypeW(CT_CTYPE1, units, 1, &type)) return false;
    return (type & (C1_ALPHA | C1_DIGIT)) != 0;
}

std::string to_windows_1250(std::string_view utf8) {
    CPINFO info{};
    if (!IsValidCodePage(WINDOWS_1250) || !GetCPInfo(WINDOWS_1250, &info)) {
        throw std::runtime_error("Brak konwertera znaków windows-1250: kod " +
                                 std::to_string(GetLastError()));
    }
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t pos = 0; pos < utf8.size();) {
        char32_t cp = 0;
        const std::size_t len = decode(utf8, pos, cp);
        if (len == 0) {  // an ill-formed byte is dropped
            ++pos;
            continue;
        }
        pos += len;
        if (cp < 0x80) {
            out += static_cast<char>(cp);
            continue;
        }
        wchar_t units[2];
        const int count = to_utf16(cp, units);
        char bytes[4];
        BOOL used_default = FALSE;
        // No best fit: a character the code page lacks is dropped, not turned into a look-alike.
        const int written = WideCharToMultiByte(WINDOWS_1250, WC_NO_BEST_FIT_CHARS, units, count,
                                                bytes, sizeof bytes, nullptr, &used_default);
        if (written == 1 && !used_default) out += bytes[0];
    }
    return out;
}

}  // namespace kelvora::unicode
