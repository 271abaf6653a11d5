/*
 * Accepts only a regular file the effective user owns, closed to group and others: mode 0600
 * passes, 0640 fails.
 */
#include <sys/stat.h>
#include <unistd.h>

#include "platform/printout_cleanup.h"

namespace kelvora::platform::detail {

bool is_private_to_current_user(const std::filesystem::path& path) {
    struct stat st {};
    // A link is not followed, so it fails the regular-file test.
    if (::lstat(path.c_str(), &st) != 0) return false;
    return S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

}  // namespace kelvora::platform::detail
