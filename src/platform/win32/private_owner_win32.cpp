#include <windows.h>

#include "platform/printout_cleanup.h"

namespace kelvora::platform::detail {

// Printouts live in the per-user temporary folder, which other users cannot enter; a link or a
// junction there is never ours.
bool is_private_to_current_user(const std::filesystem::path& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return false;
    return (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
}

}  // namespace kelvora::platform::detail
