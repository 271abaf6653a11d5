#pragma once
// One parser per target: LLVMFuzzerTestOneInput takes any bytes and must neither crash, hang
// nor leak. Each target also makes inputs of its own (seeds, and the reproducers of the faults
// found so far) with kelvora_fuzz_generated_inputs; the seed runner feeds those and every file
// of the corpus folders given to it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

std::vector<std::string> kelvora_fuzz_generated_inputs();

namespace kelvora::fuzz {

inline std::string_view bytes_of(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// Stops the run: the sanitizers and libFuzzer report it with the input.
[[noreturn]] inline void fail() { __builtin_trap(); }

// A file of this process's own for the parsers that read paths.
std::string scratch_file(const char* extension);

}  // namespace kelvora::fuzz
