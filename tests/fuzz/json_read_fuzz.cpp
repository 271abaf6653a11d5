// The JSON reader against the plain parser: whatever it reads must equal the plain parser's
// value, and it refuses only what the plain parser refuses or what is too deep.
#include <cstdint>
#include <functional>
#include <string>

#include "core/json_read.h"
#include "fuzz_target.h"
#include "json_inputs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = kelvora::fuzz::bytes_of(data, size);
    const kelvora::JsonRead read = kelvora::read_json(text);
    if (read.fault == kelvora::JsonReadFault::too_deep) return 0;
    // The plain parser is quadratic in an object's keys: compared on small inputs only.
    if (size > 64 * 1024) return 0;
    kelvora::Json plain;
    bool plain_ok = true;
    try {
        plain = kelvora::Json::parse(text.begin(), text.end());
    } catch (const kelvora::Json::exception&) {
        // Syntax, and numbers out of range (406), which it throws as out_of_range.
        plain_ok = false;
    }
    if (plain_ok != read.ok()) kelvora::fuzz::fail();
    if (plain_ok && plain.dump(-1, ' ', false, kelvora::Json::error_handler_t::replace) !=
                        read.value->dump(-1, ' ', false, kelvora::Json::error_handler_t::replace))
        kelvora::fuzz::fail();
    return 0;
}

// Keys that share the low 12 bits of the standard library's string hash, whose seed is the same
// in every process: an index probing on those bits was quadratic in them.
std::string colliding_keys(std::size_t count) {
    std::string text = "{";
    for (std::uint64_t i = 0, found = 0; found < count; ++i) {
        const std::string key = "k" + std::to_string(i);
        const std::size_t h = std::hash<std::string>{}(key);
        if ((static_cast<std::uint32_t>(h ^ (h >> 32)) & 0xFFF) != 0) continue;
        text += (found++ ? ",\"" : "\"") + key + "\":1";
    }
    return text + "}";
}

std::vector<std::string> kelvora_fuzz_generated_inputs() {
    using namespace kelvora::fuzz;
    return {R"({"b": 1, "a": [1, 2.5, -3e9, true, null, "Łódź\u0105"], "b": {"c": {}}})",
            many_keys(40),
            nested_arrays(64),
            nested_arrays(65),
            nested_arrays(1'000'000),
            std::string(100'000, '{'),
            many_keys(100'000),
            colliding_keys(4000),
            "[1, 2",
            "\xef\xbb\xbf{}"};
}
