/*
 * Resolves the /proc/self/exe link to the real program file and returns that file's parent folder.
 */
#include <system_error>

#include "platform/executable_dir.h"

namespace kelvora::platform {

std::filesystem::path executable_dir() {
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::canonical("/proc/self/exe", ec);
    if (ec) return {};
    return exe.parent_path();
}

}  // namespace kelvora::platform
