#pragma once
// JSON shapes that broke readers before: deep nesting and objects of many keys.
#include <string>

namespace kelvora::fuzz {

inline std::string nested_arrays(int depth) {
    return std::string(std::size_t(depth), '[') + std::string(std::size_t(depth), ']');
}

inline std::string many_keys(int keys, const std::string& prefix = "k") {
    std::string s = "{";
    for (int i = 0; i < keys; ++i) {
        if (i) s += ',';
        s += "\"" + prefix + std::to_string(i) + "\":" + std::to_string(i);
    }
    return s + "}";
}

}  // namespace kelvora::fuzz
