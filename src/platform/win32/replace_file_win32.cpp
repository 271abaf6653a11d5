/*
 * Saves bytes by writing them to a new temporary file in the target's folder, flushing and closing
 * it, and only then moving it to the target name. The two public functions share that writing step
 * and differ in whether the move may replace an existing file. A failure once the temporary file
 * exists deletes it before returning, and Win32 codes are reported as errno values with the
 * system's text.
 */
#include <windows.h>

#include <algorithm>
#include <cerrno>

#include "platform/replace_file.h"

namespace kelvora::platform {

namespace {

// Codes not listed become EIO, among them the ERROR_WRITE_FAULT that write_temp sets itself.
int errno_of(DWORD code) {
    switch (code) {
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return ENOSPC;
        case ERROR_ACCESS_DENIED:
        case ERROR_WRITE_PROTECT:
            return EACCES;
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
            return EBUSY;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return EEXIST;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            return ENOENT;
        case ERROR_FILENAME_EXCED_RANGE:
            return ENAMETOOLONG;
        default:
            return EIO;
    }
}

// The system's message in UTF-8 (the narrow one would be in the ANSI code page).
std::string system_text(DWORD code) {
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text and stores its address
    // here, hence the cast below and the LocalFree at the end.
    wchar_t* buffer = nullptr;
    const DWORD n = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string text;
    if (n > 0 && buffer) {
        // n leaves out the terminating null, so the converted size does too. The loop below then
        // trims the ending: "Access is denied.\r\n" becomes "Access is denied".
        const int size =
            WideCharToMultiByte(CP_UTF8, 0, buffer, int(n), nullptr, 0, nullptr, nullptr);
        text.resize(std::size_t(size > 0 ? size : 0));
        if (size > 0)
            WideCharToMultiByte(CP_UTF8, 0, buffer, int(n), text.data(), size, nullptr, nullptr);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == '.'))
            text.pop_back();
    }
    if (buffer) LocalFree(buffer);
    return text;
}

ReplaceResult failed(ReplaceResult::Fault fault, DWORD code) {
    return {fault, errno_of(code), system_text(code)};
}

// On success temp names a complete, closed file that the caller must move or delete; on failure
// the caller has nothing to clean up.
ReplaceResult write_temp(const std::filesystem::path& folder, std::string_view bytes,
                         std::filesystem::path& temp) {
    using Fault = ReplaceResult::Fault;
    HANDLE file = INVALID_HANDLE_VALUE;
    // Only a name already taken leads to another try with a new name; any other error returns at
    // once.
    for (int attempt = 0; attempt < 16 && file == INVALID_HANDLE_VALUE; ++attempt) {
        temp = folder / new_save_temp_name();
        // Not shared while it is written; CREATE_NEW never opens what is already there.
        file = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS)
            return failed(Fault::Create, GetLastError());
    }
    if (file == INVALID_HANDLE_VALUE) return failed(Fault::Create, ERROR_FILE_EXISTS);

    const std::optional<std::size_t> limit = detail::disk_space_limit();
    std::size_t done = 0;
    DWORD code = 0;
    while (done < bytes.size()) {
        // WriteFile takes a 32-bit count, so larger data goes out in pieces of at most 1 GiB.
        std::size_t chunk = std::min<std::size_t>(bytes.size() - done, 1u << 30);
        if (limit) {
            // With a limit of 10 and 25 bytes to write, the first chunk is 10 and the next is 0,
            // which ends the loop as a full disk.
            chunk = std::min(chunk, *limit > done ? *limit - done : 0);
            if (chunk == 0) {
                code = ERROR_DISK_FULL;
                break;
            }
        }
        DWORD written = 0;
        if (!WriteFile(file, bytes.data() + done, DWORD(chunk), &written, nullptr)) {
            code = GetLastError();
            break;
        }
        // A success that wrote nothing would otherwise repeat this loop for ever.
        if (written == 0) {
            code = ERROR_WRITE_FAULT;
            break;
        }
        done += written;
    }
    // Flushed before the caller's move, so that the target name is not given to data still waiting
    // in the cache.
    if (code == 0 && !FlushFileBuffers(file)) code = GetLastError();
    // Closed after a failed write too: the handle shares nothing, so the file could be neither
    // deleted nor moved while it is open. The first error is the one kept.
    if (!CloseHandle(file) && code == 0) code = GetLastError();
    if (code != 0) {
        DeleteFileW(temp.c_str());
        return failed(Fault::Write, code);
    }
    return {};
}

// A bare name such as "a.json" has no parent, so its temporary copy goes into the current
// directory.
std::filesystem::path folder_of(const std::filesystem::path& path) {
    return path.has_parent_path() ? path.parent_path() : std::filesystem::path(L".");
}

}  // namespace

ReplaceResult replace_file(const std::filesystem::path& path, std::string_view bytes) {
    using Fault = ReplaceResult::Fault;
    // Checked before anything is written. The attributes are those of a link itself, not of its
    // target; when none can be read, as for a file not there yet, both checks are skipped.
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return {Fault::Link, 0, {}};
        if (attributes & FILE_ATTRIBUTE_READONLY) return {Fault::ReadOnlyFile, EACCES, {}};
    }
    std::filesystem::path temp;
    if (ReplaceResult written = write_temp(folder_of(path), bytes, temp); !written.ok())
        return written;
    // A file another program holds open without delete sharing cannot be replaced: the save
    // fails and the old file stays as it was.
    if (!MoveFileExW(temp.c_str(), path.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        // Taken before DeleteFileW, which may set an error code of its own.
        const DWORD code = GetLastError();
        DeleteFileW(temp.c_str());
        return failed(Fault::Rename, code);
    }
    return {};
}

ReplaceResult create_file_once(const std::filesystem::path& path, std::string_view bytes) {
    using Fault = ReplaceResult::Fault;
    std::filesystem::path temp;
    if (ReplaceResult written = write_temp(folder_of(path), bytes, temp); !written.ok())
        return written;
    // Without MOVEFILE_REPLACE_EXISTING the move fails when the name is taken.
    if (!MoveFileExW(temp.c_str(), path.c_str(), MOVEFILE_WRITE_THROUGH)) {
        const DWORD code = GetLastError();
        DeleteFileW(temp.c_str());
        // The name was taken, perhaps by another process while the temporary file was being
        // written; the caller can tell this from a move that failed otherwise.
        if (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS)
            return failed(Fault::Exists, code);
        return failed(Fault::Rename, code);
    }
    return {};
}

}  // namespace kelvora::platform
