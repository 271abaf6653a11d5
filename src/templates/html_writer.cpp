#include "templates/html_writer.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <random>
#include <stdexcept>
#include <system_error>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace kelvora::templates {

namespace {

struct ConverterCloser {
    void operator()(UConverter* c) const { ucnv_close(c); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

Converter open_converter(const char* name) {
    UErrorCode status = U_ZERO_ERROR;
    Converter conv(ucnv_open(name, &status));
    if (U_FAILURE(status) || !conv) {
        throw std::runtime_error(std::string("Brak konwertera znaków ") + name + ": " +
                                 u_errorName(status));
    }
    return conv;
}

std::string random_suffix() {
    static constexpr char DIGITS[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::random_device device;
    std::mt19937_64 engine((static_cast<uint64_t>(device()) << 32) ^ device());
    std::uniform_int_distribution<int> pick(0, 35);
    std::string out(12, '0');
    for (char& c : out) c = DIGITS[pick(engine)];
    return out;
}

int create_exclusive(const std::filesystem::path& path) {
#ifdef _WIN32
    int fd = -1;
    _wsopen_s(&fd, path.c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY, _SH_DENYRW,
              _S_IREAD | _S_IWRITE);
    return fd;
#else
    return ::open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, S_IRUSR | S_IWUSR);
#endif
}

bool write_all(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
#ifdef _WIN32
        int n = _write(fd, bytes.data() + done, static_cast<unsigned>(bytes.size() - done));
#else
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
#endif
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

int close_fd(int fd) {
#ifdef _WIN32
    return _close(fd);
#else
    return ::close(fd);
#endif
}

}  // namespace

std::string to_windows_1250(std::string_view utf8) {
    Converter source = open_converter("UTF-8");
    Converter target = open_converter("windows-1250");
    UErrorCode status = U_ZERO_ERROR;
    // Skip rather than substitute: the form must not show 0x1A or "?" for a missing character.
    ucnv_setToUCallBack(source.get(), UCNV_TO_U_CALLBACK_SKIP, nullptr, nullptr, nullptr, &status);
    ucnv_setFromUCallBack(target.get(), UCNV_FROM_U_CALLBACK_SKIP, nullptr, nullptr, nullptr,
                          &status);
    ucnv_setFallback(target.get(), false);
    if (U_FAILURE(status)) {
        throw std::runtime_error(std::string("Błąd konwertera znaków: ") + u_errorName(status));
    }

    std::string out(utf8.size() + 16, '\0');
    char* out_pos = out.data();
    const char* in_pos = utf8.data();
    UChar pivot[1024];
    UChar* pivot_source = pivot;
    UChar* pivot_target = pivot;
    // Each UTF-8 sequence gives at most one byte here, so the buffer never runs short.
    ucnv_convertEx(target.get(), source.get(), &out_pos, out.data() + out.size(), &in_pos,
                   utf8.data() + utf8.size(), pivot, &pivot_source, &pivot_target,
                   pivot + std::size(pivot), true, true, &status);
    if (U_FAILURE(status)) {
        throw std::runtime_error(std::string("Błąd konwersji do Windows-1250: ") +
                                 u_errorName(status));
    }
    out.resize(static_cast<size_t>(out_pos - out.data()));
    return out;
}

std::filesystem::path write_temp_html(std::string_view page, PageEncoding encoding,
                                      std::string_view kind, const std::filesystem::path& dir) {
    std::error_code ec;
    std::filesystem::path folder = dir.empty() ? std::filesystem::temp_directory_path(ec) : dir;
    if (ec) throw std::runtime_error("Brak folderu plików tymczasowych: " + ec.message());
    folder = std::filesystem::absolute(folder, ec);
    if (ec) throw std::runtime_error("Nieprawidłowy folder wydruku: " + ec.message());

    const std::string bytes =
        encoding == PageEncoding::Windows1250 ? to_windows_1250(page) : std::string(page);

    for (int attempt = 0; attempt < 16; ++attempt) {
        std::filesystem::path path =
            folder / ("kelvora_" + std::string(kind) + "_" + random_suffix() + ".html");
        int fd = create_exclusive(path);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            throw std::runtime_error("Nie można utworzyć pliku " + path.string() + ": " +
                                     std::strerror(errno));
        }
        bool written = write_all(fd, bytes);
        int saved_errno = errno;
        if (close_fd(fd) != 0 && written) {
            written = false;
            saved_errno = errno;
        }
        if (!written) {
            std::filesystem::remove(path, ec);
            throw std::runtime_error("Nie można zapisać pliku " + path.string() + ": " +
                                     std::strerror(saved_errno));
        }
        // The browser gets the resolved path, so a symlinked temp folder opens the same file.
        std::filesystem::path resolved = std::filesystem::canonical(path, ec);
        return ec ? path : resolved;
    }
    throw std::runtime_error("Nie można utworzyć unikalnego pliku w " + folder.string());
}

std::string file_url(const std::filesystem::path& path) {
    std::string text = path.generic_string();
#ifdef _WIN32
    for (char& c : text) {
        if (c == '\\') c = '/';
    }
#endif
    std::string url = "file://";
    if (text.empty() || text[0] != '/') url += '/';
    static constexpr char HEX[] = "0123456789ABCDEF";
    for (unsigned char c : text) {
        bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                     c == '-' || c == '.' || c == '_' || c == '~' || c == '/' || c == ':';
        if (plain) {
            url += static_cast<char>(c);
        } else {
            url += '%';
            url += HEX[c >> 4];
            url += HEX[c & 0x0F];
        }
    }
    return url;
}

std::filesystem::path write_ipz_form(std::string_view block_c, const DoctorFields& doctor,
                                     const PatientFields& patient,
                                     const std::filesystem::path& dir) {
    if (trim_blanks(block_c).empty()) throw std::runtime_error("Blok C pusty.");
    return write_temp_html(build_ipz_page(block_c, today_iso(), doctor, patient),
                           PageEncoding::Windows1250, "ipz", dir);
}

}  // namespace kelvora::templates
