#pragma once
// The two services of a Unicode library the program uses: whether a code point is a letter or a
// number (of any script), and conversion to the Windows-1250 code page of the IPZ form. ICU gives
// them on Linux, the Win32 API on Windows; the build compiles exactly one implementation.
#include <string>
#include <string_view>

namespace kelvora::unicode {

// General category L* or N* (letters, digits, other numbers).
[[nodiscard]] bool is_letter_or_number(char32_t cp) noexcept;

// UTF-8 to Windows-1250. Ill-formed bytes and characters the code page lacks are dropped, never
// replaced by 0x1A or '?'. Throws std::runtime_error when no converter is available.
[[nodiscard]] std::string to_windows_1250(std::string_view utf8);

}  // namespace kelvora::unicode
