#pragma once
// Text helpers shared by the workspace logic modules. Every scanner is linear and tolerates
// ill-formed UTF-8: a stray byte counts as one character that is neither a letter nor a space.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json.h"
#include "core/text.h"

namespace kelvora::workspaces::detail {

inline constexpr char32_t INVALID_CODE_POINT = 0xFFFFFFFF;

struct Decoded {
    char32_t cp;
    std::size_t size;
};

// The code point starting at byte `pos` (pos < text.size()); an ill-formed sequence decodes
// as INVALID_CODE_POINT of one byte.
[[nodiscard]] Decoded decode_at(std::string_view text, std::size_t pos) noexcept;
using kelvora::append_utf8;

// White space as Python's str.isspace() and the `\s` of its regular expressions see it.
using kelvora::is_py_space;
using kelvora::py_lstrip_view;
using kelvora::py_strip_view;

// Simple one-to-one case mappings for ASCII, Latin-1 and Latin Extended-A (all Polish
// letters); other code points are returned unchanged.
[[nodiscard]] char32_t to_lower(char32_t cp) noexcept;
[[nodiscard]] char32_t to_upper(char32_t cp) noexcept;
[[nodiscard]] std::string to_lower(std::string_view text);
[[nodiscard]] std::string upper_first(std::string_view text);

[[nodiscard]] std::size_t count_code_points(std::string_view text) noexcept;

using kelvora::contains;
// Every non-overlapping occurrence, left to right, like Python's str.replace.
[[nodiscard]] std::string replace_all(std::string_view text, std::string_view from,
                                      std::string_view to);
// Repeats replace_all until `from` no longer occurs (`to` must be shorter than `from`).
[[nodiscard]] std::string replace_until_gone(std::string_view text, std::string_view from,
                                             std::string_view to);
// Like Python's str.split(separator) with a non-empty separator.
[[nodiscard]] std::vector<std::string_view> split(std::string_view text,
                                                  std::string_view separator);
// Deletes every occurrence of `needle` compared without regard to case (needle in lower case).
[[nodiscard]] std::string erase_ignoring_case(std::string_view text, std::string_view needle);
[[nodiscard]] bool contains_ignoring_case(std::string_view text, std::string_view needle);

// The model's bold and heading marks removed ("**", "##"), trimmed; single "*" and "#" stay.
[[nodiscard]] std::string strip_bold_and_headings(std::string_view text);

// Python's float() of a text: surrounding white space allowed, an exponent, inf and nan.
[[nodiscard]] std::optional<double> parse_py_float(std::string_view text);

// Python's truthiness of a JSON value (empty text, 0, false, null, [] and {} are false).
[[nodiscard]] bool is_falsy(const Json& value);
// A JSON value as a form text: texts as themselves, numbers and flags as Python prints them,
// falsy values as the empty text, list items one per line, object members as "key: value"
// lines. Nesting must have been bounded by the caller.
[[nodiscard]] std::string text_form(const Json& value);

// True when brackets and braces outside strings nest deeper than `limit`.
[[nodiscard]] bool json_nesting_exceeds(std::string_view text, std::size_t limit) noexcept;

// The message of the exception being handled; call inside a catch block only.
[[nodiscard]] std::string current_exception_text();

}  // namespace kelvora::workspaces::detail
