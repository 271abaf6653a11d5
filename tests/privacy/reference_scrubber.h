#pragma once
// A slow reference of the scrubber's text passes, for differential tests: each pass a plain scan
// over a list of characters, rebuilt after every pass, with none of the real one's shortcuts
// (byte tricks, carried name lists, pieces). It shares only the character classes.
#include <string>
#include <string_view>

#include "privacy/utils_rodo.h"

namespace kelvora::testing {

[[nodiscard]] std::string reference_clean_text(std::string_view text);
[[nodiscard]] std::string reference_clean_text(std::string_view text, const ScrubContext& patient);

}  // namespace kelvora::testing
