#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>
#include <system_error>

#include "platform/executable_dir.h"

namespace kelvora::platform {

std::filesystem::path executable_dir() {
    // Long paths may exceed MAX_PATH; a full buffer means the name was cut off.
    std::wstring buffer(32768, L'\0');
    const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0 || n >= buffer.size()) return {};
    buffer.resize(n);
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::canonical(std::filesystem::path(buffer), ec);
    if (ec) exe = std::filesystem::path(buffer);
    return exe.parent_path();
}

}  // namespace kelvora::platform
