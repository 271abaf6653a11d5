#pragma once
// The program's JSON type and the clinical record's, without the record's helpers
// (core/record.h): the header most interfaces need, so that a change to the helpers rebuilds
// only the files that call them.
#include <nlohmann/json.hpp>

namespace kelvora {

using Json = nlohmann::ordered_json;
using Record = nlohmann::ordered_json;

}  // namespace kelvora
