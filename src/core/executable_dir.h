#pragma once
// The folder of the running program, where its data files (icd_map.json, config.json) sit.
// The program finds it through the platform layer at start-up and sets it here, so the layers
// below need no operating-system call of their own.
#include <filesystem>

namespace kelvora {

// Empty until set; files "beside the executable" are then looked up in the working folder.
void set_executable_dir(std::filesystem::path dir);
[[nodiscard]] std::filesystem::path executable_dir();

}  // namespace kelvora
