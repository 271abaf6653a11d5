/*
 * Writes all bytes into a file that must not exist yet and reports a failure as the step reached
 * plus its errno.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/owner_only_file.h"

namespace kelvora::platform::detail {

OwnerOnlyWrite write_new_owner_only_file(const std::filesystem::path& path,
                                         std::string_view bytes) {
    const int fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0) return {OwnerOnlyWrite::Step::Create, errno};
    size_t done = 0;
    int error = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // A zero return sets no errno, so it becomes EIO instead of looping forever.
        if (n <= 0) {
            error = n < 0 ? errno : EIO;
            break;
        }
        done += static_cast<size_t>(n);
    }
    // Close runs after a failed write too; its own error counts only when no earlier one is held.
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error != 0) return {OwnerOnlyWrite::Step::Write, error};
    return {};
}

}  // namespace kelvora::platform::detail
