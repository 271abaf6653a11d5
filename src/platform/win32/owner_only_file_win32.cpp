/*
 * Creates a new file and writes all the bytes to it, reporting the failed step with its errno
 * code. _O_EXCL makes an existing file an error, so nothing is overwritten.
 */
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/owner_only_file.h"

namespace kelvora::platform::detail {

OwnerOnlyWrite write_new_owner_only_file(const std::filesystem::path& path,
                                         std::string_view bytes) {
    int fd = -1;
    const errno_t opened = _wsopen_s(&fd, path.c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY,
                                     _SH_DENYRW, _S_IREAD | _S_IWRITE);
    if (opened != 0 || fd < 0) return {OwnerOnlyWrite::Step::Create, opened != 0 ? opened : errno};
    size_t done = 0;
    int error = 0;
    while (done < bytes.size()) {
        const int n = _write(fd, bytes.data() + done, static_cast<unsigned>(bytes.size() - done));
        if (n <= 0) {
            // A write of zero bytes sets no errno; EIO stands in, and the loop cannot spin.
            error = n < 0 ? errno : EIO;
            break;
        }
        done += static_cast<size_t>(n);
    }
    // An earlier write error wins over one from closing.
    if (_close(fd) != 0 && error == 0) error = errno;
    if (error != 0) return {OwnerOnlyWrite::Step::Write, error};
    return {};
}

}  // namespace kelvora::platform::detail
