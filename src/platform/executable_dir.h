#pragma once
// The folder of the running executable. No Qt: the command-line tools use it too.
#include <filesystem>

namespace kelvora::platform {

// Absolute and with links resolved; empty when the system does not tell. The working folder of
// a shortcut or a restart is not this folder.
[[nodiscard]] std::filesystem::path executable_dir();

}  // namespace kelvora::platform
