#pragma once
// Byte-level text helpers for extraction: linear, allocation only for the result.
#include <cstddef>
#include <string>
#include <string_view>

#include "core/text.h"

namespace kelvora::extraction::detail {

// Decodes UTF-8 the way a lenient reader does: every ill-formed sequence (overlong forms,
// surrogates, code points past U+10FFFF, stray or missing continuation bytes) is dropped and
// decoding resumes at the first byte that could not belong to it.
[[nodiscard]] std::string drop_invalid_utf8(std::string_view bytes);

// CR LF and lone CR become LF, as a text-mode reader on Windows files would give.
[[nodiscard]] std::string normalize_newlines(std::string_view text);

// Number of code points in valid UTF-8 text.
[[nodiscard]] std::size_t count_code_points(std::string_view text) noexcept;

// The extension of the path's last component, dot included, ASCII letters in lower case; a
// name made only of leading dots plus text ("/x/.txt") has none.
[[nodiscard]] std::string lower_extension(std::string_view path);

// Appends the code point as UTF-8; surrogates and values past U+10FFFF are skipped.
inline void append_code_point(std::string& out, char32_t cp) { kelvora::append_utf8(out, cp); }

}  // namespace kelvora::extraction::detail
