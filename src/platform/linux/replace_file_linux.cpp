#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/replace_file.h"

namespace kelvora::platform {

namespace {

ReplaceResult failed(ReplaceResult::Fault fault, int error) {
    return {fault, error, error != 0 ? std::strerror(error) : std::string()};
}

// The bytes in a new owner-only file of the program's temp naming in `folder`, synced.
ReplaceResult write_temp(const std::filesystem::path& folder, std::string_view bytes,
                         std::filesystem::path& temp) {
    using Fault = ReplaceResult::Fault;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temp = folder / new_save_temp_name();
        fd = ::open(temp.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC | O_NOFOLLOW,
                    S_IRUSR | S_IWUSR);
        if (fd < 0 && errno != EEXIST) return failed(Fault::Create, errno);
    }
    if (fd < 0) return failed(Fault::Create, EEXIST);

    const std::optional<std::size_t> limit = detail::disk_space_limit();
    std::size_t done = 0;
    int error = 0;
    while (done < bytes.size()) {
        std::size_t chunk = bytes.size() - done;
        if (limit) {
            chunk = std::min(chunk, *limit > done ? *limit - done : 0);
            if (chunk == 0) {
                error = ENOSPC;
                break;
            }
        }
        const ssize_t n = ::write(fd, bytes.data() + done, chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = n < 0 ? errno : EIO;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    // A file system may take the bytes and find no room for them only when they are synced.
    if (error == 0 && ::fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error != 0) {
        (void)::unlink(temp.c_str());
        return failed(Fault::Write, error);
    }
    return {};
}

std::filesystem::path folder_of(const std::filesystem::path& path) {
    return path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
}

// The new name itself is on disk only once the folder is.
void sync_folder(const std::filesystem::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    (void)::fsync(fd);
    ::close(fd);
}

}  // namespace

ReplaceResult replace_file(const std::filesystem::path& path, std::string_view bytes) {
    using Fault = ReplaceResult::Fault;
    const std::filesystem::path folder = folder_of(path);
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) {
        if (S_ISLNK(st.st_mode)) return failed(Fault::Link, 0);
        if ((st.st_mode & S_IWUSR) == 0) return failed(Fault::ReadOnlyFile, EACCES);
    }
    // Root may write anywhere; a folder its owner made read-only is still the owner's word.
    if (::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_IWUSR) == 0)
        return failed(Fault::ReadOnlyFolder, EACCES);

    std::filesystem::path temp;
    if (ReplaceResult written = write_temp(folder, bytes, temp); !written.ok()) return written;
    // rename() replaces a link planted after the check above, never the file it points to.
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        const int error = errno;
        (void)::unlink(temp.c_str());
        return failed(Fault::Rename, error);
    }
    sync_folder(folder);
    return {};
}

ReplaceResult create_file_once(const std::filesystem::path& path, std::string_view bytes) {
    using Fault = ReplaceResult::Fault;
    const std::filesystem::path folder = folder_of(path);
    std::filesystem::path temp;
    if (ReplaceResult written = write_temp(folder, bytes, temp); !written.ok()) return written;
    // link() never replaces: the first complete file to take the name keeps it.
    const int linked = ::link(temp.c_str(), path.c_str());
    const int error = linked == 0 ? 0 : errno;
    (void)::unlink(temp.c_str());
    if (linked != 0) return failed(error == EEXIST ? Fault::Exists : Fault::Rename, error);
    sync_folder(folder);
    return {};
}

}  // namespace kelvora::platform
