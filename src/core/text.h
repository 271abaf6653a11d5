#pragma once
// Python-like text operations over UTF-8 that treat Polish letters as letters.
// Invalid UTF-8 bytes pass through unchanged; nothing here throws on odd input.
#include <cstddef>
#include <string>
#include <string_view>

namespace kelvora {

// str.lower() / str.upper() for Latin (with Polish), Greek and Cyrillic letters.
std::string py_lower(std::string_view text);
std::string py_upper(std::string_view text);
// str.isspace() of one code point (also what the `\s` of Python's regular expressions matches).
[[nodiscard]] bool is_py_space(char32_t cp) noexcept;
// str.strip(): removes Unicode white space at both ends.
std::string py_strip(std::string_view text);
// The same, and str.lstrip(), as views into the text.
[[nodiscard]] std::string_view py_strip_view(std::string_view text) noexcept;
[[nodiscard]] std::string_view py_lstrip_view(std::string_view text) noexcept;
// str.replace(old, new): every non-overlapping occurrence, left to right.
std::string py_replace(std::string_view text, std::string_view from, std::string_view to);
// len() of a text: code points (a stray byte counts as one).
std::size_t py_len(std::string_view text);

// The code point that starts at text[i]; len 0 when the bytes there are not well-formed UTF-8
// (the byte at i then stands for itself).
struct Utf8CodePoint {
    char32_t cp;
    std::size_t len;
};
[[nodiscard]] Utf8CodePoint decode_utf8_at(std::string_view text, std::size_t i) noexcept;

// Appends one code point as UTF-8; surrogates and values past U+10FFFF append nothing.
void append_utf8(std::string& out, char32_t cp);

inline bool contains(std::string_view text, std::string_view needle) {
    return text.find(needle) != std::string_view::npos;
}

}  // namespace kelvora
