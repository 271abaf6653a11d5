#pragma once
// Reading JSON that comes from outside (files, model answers, tool input). Copying, comparing and
// printing a JSON value recurse, so a value nested deeper than anything we write is refused while
// parsing (the parser itself does not recurse). Objects are built through a key index: the
// ordered JSON type finds keys by a linear search, which made a many-key object cost quadratic
// time.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.h"

namespace kelvora {

// Arrays and objects inside one another; the deepest document we write has a handful.
inline constexpr int MAX_JSON_DEPTH = 64;

enum class JsonReadFault {
    none,
    syntax,    // not JSON, or it ends early (see JsonRead::byte)
    too_deep,  // more than the depth limit of nested arrays and objects
};

struct JsonRead {
    std::optional<Json> value;  // set when the whole text was one JSON value
    JsonReadFault fault = JsonReadFault::none;
    std::size_t byte = 0;        // syntax: the parser's position of the error (1-based)
    bool ended_early = false;    // syntax: the text stopped inside the value
    std::string parser_message;  // syntax: the parser's own (English) description
    [[nodiscard]] bool ok() const { return value.has_value(); }
};

// Parses the whole text as one JSON value; a repeated key keeps its first place and the last
// value, like the plain parser.
[[nodiscard]] JsonRead read_json(std::string_view text, int max_depth = MAX_JSON_DEPTH);

// Slots the calling thread's key indexes have looked at so far, for tests that hold reading to
// linear time whatever the keys.
[[nodiscard]] std::uint64_t json_key_index_probes() noexcept;

// "dokument JSON jest zagnieżdżony głębiej niż 64 poziomy" and the like; empty when it was read.
[[nodiscard]] std::string json_read_error_pl(const JsonRead& read);

}  // namespace kelvora
