/*
 * Turns a built page into the bytes of its file, and a path into the address a browser opens. The
 * IPZ form runs the whole chain here: block C is checked, build_ipz_page fills the page as UTF-8,
 * and encode_page converts it last. No state is kept between calls.
 */
#include "templates/html_writer.h"

#include <stdexcept>

#include "platform/unicode/unicode.h"

namespace kelvora::templates {

std::string to_windows_1250(std::string_view utf8) { return unicode::to_windows_1250(utf8); }

std::string encode_page(std::string_view page, PageEncoding encoding) {
    return encoding == PageEncoding::Windows1250 ? to_windows_1250(page) : std::string(page);
}

std::string file_url(const std::filesystem::path& path) {
    const std::u8string generic = path.generic_u8string();
    std::string text(generic.begin(), generic.end());
#ifdef _WIN32
    for (char& c : text) {
        if (c == '\\') c = '/';
    }
#endif
    std::string url = "file://";
    if (text.empty() || text[0] != '/') url += '/';
    static constexpr char HEX[] = "0123456789ABCDEF";
    // Read as unsigned so that HEX[c >> 4] stays within 0 to 15: ą (C4 85) becomes %C4%85.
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

std::string ipz_form_bytes(std::string_view block_c, const DoctorFields& doctor,
                           const PatientFields& patient) {
    if (trim_blanks(block_c).empty()) throw std::runtime_error("Blok C pusty.");
    return encode_page(build_ipz_page(block_c, today_iso(), doctor, patient),
                       PageEncoding::Windows1250);
}

}  // namespace kelvora::templates
