#pragma once
// Small text helpers with Python's meaning: strip() trims Unicode white space, slicing counts
// code points, replace() hits every occurrence.
#include <string>
#include <string_view>

namespace kelvora::ai {

[[nodiscard]] std::string py_strip(std::string_view text);
// The first `count` characters (code points; a stray invalid byte counts as one).
[[nodiscard]] std::string utf8_prefix(std::string_view text, std::size_t count);
[[nodiscard]] std::string replace_all(std::string_view text, std::string_view from,
                                      std::string_view to);
[[nodiscard]] std::string ascii_lower(std::string_view text);
// Lower-cases ASCII and the Polish capitals, so "PRZEKROCZONO LIMIT PRÓB" matches.
[[nodiscard]] std::string lower_pl(std::string_view text);
// Text with invalid UTF-8 sequences replaced, so it can go into JSON.
[[nodiscard]] std::string valid_utf8(std::string_view text);

}  // namespace kelvora::ai
