#pragma once
// Small text helpers with Python's meaning: strip() trims Unicode white space, slicing counts
// code points, replace() hits every occurrence.
#include <string>
#include <string_view>

#include "core/text.h"

namespace kelvora::ai {

// The core's own: the same Python meaning everywhere.
using kelvora::py_strip;
// The first `count` characters (code points; a stray invalid byte counts as one).
[[nodiscard]] std::string utf8_prefix(std::string_view text, std::size_t count);
[[nodiscard]] inline std::string replace_all(std::string_view text, std::string_view from,
                                             std::string_view to) {
    return kelvora::py_replace(text, from, to);
}
[[nodiscard]] std::string ascii_lower(std::string_view text);
// Lower-cases ASCII and the Polish capitals, so "PRZEKROCZONO LIMIT PRÓB" matches.
[[nodiscard]] std::string lower_pl(std::string_view text);
// Text with invalid UTF-8 sequences replaced, so it can go into JSON.
[[nodiscard]] std::string valid_utf8(std::string_view text);

}  // namespace kelvora::ai
