#pragma once
// JSON text in the two layouts the prompts were written for: Python's json.dumps with
// ensure_ascii off, either indented or on one line with ", " and ": " between items.
#include <string>

#include "core/json.h"

namespace kelvora::workspaces::detail {

// json.dumps(value, ensure_ascii=False, indent=indent); a negative indent gives the one-line
// layout. Ill-formed UTF-8 in texts comes out as U+FFFD so the result is always valid UTF-8.
[[nodiscard]] std::string py_json_dumps(const Json& value, int indent = -1);

}  // namespace kelvora::workspaces::detail
