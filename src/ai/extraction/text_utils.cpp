/*
 * Cleans and measures text byte by byte, without locale or shared state. UTF-8 filtering asks a
 * classifier how many bytes to keep or skip at each position, and so moves through the input in a
 * single pass. The other helpers unify line breaks, count characters by their lead bytes and cut a
 * lower-case extension from a path.
 */
#include "ai/extraction/text_utils.h"

namespace kelvora::extraction::detail {

namespace {

// Length of the well-formed sequence starting at `i`, or the number of bytes to drop (as a
// negative value) when it is ill-formed. Follows the Unicode table of well-formed sequences.
int sequence_length(std::string_view s, std::size_t i) noexcept {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) return 1;
    int need = 0;
    // Only the first continuation byte has a narrower range: E0 and F0 raise its minimum to shut
    // out overlong forms, ED lowers its maximum to shut out surrogates, and F4 to stop at
    // U+10FFFF.
    unsigned char lo = 0x80, hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2;
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3;
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;
    } else {
        return -1;
    }
    for (int k = 1; k <= need; ++k) {
        // -k drops the lead and the k - 1 good bytes after it, but not the byte that failed. For
        // E2 82 41 the result is -2, so the letter A (41) is examined next and kept.
        if (i + k >= s.size()) return -k;
        const auto b = static_cast<unsigned char>(s[i + k]);
        const unsigned char min = k == 1 ? lo : 0x80;
        const unsigned char max = k == 1 ? hi : 0xBF;
        if (b < min || b > max) return -k;
    }
    return need + 1;
}

}  // namespace

std::string drop_invalid_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        // The length is never zero, so the loop advances on each pass.
        const int len = sequence_length(bytes, i);
        if (len > 0) {
            out.append(bytes.data() + i, static_cast<std::size_t>(len));
            i += static_cast<std::size_t>(len);
        } else {
            i += static_cast<std::size_t>(-len);
        }
    }
    return out;
}

std::string normalize_newlines(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            out.push_back('\n');
            // Skips the LF of a CR LF pair, so "a\r\r\nb" becomes "a\n\nb".
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

std::size_t count_code_points(std::string_view text) noexcept {
    std::size_t n = 0;
    for (const char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    return n;
}

std::string lower_extension(std::string_view path) {
    const std::size_t sep = path.find_last_of("/\\");
    std::string_view name = sep == std::string_view::npos ? path : path.substr(sep + 1);
    std::size_t lead = 0;
    while (lead < name.size() && name[lead] == '.') ++lead;
    const std::size_t dot = name.rfind('.');
    // A last dot among the leading ones starts no extension: ".txt" has lead 1 and dot 0 and gives
    // nothing, while ".tar.gz" has dot 4 and gives ".gz".
    if (dot == std::string_view::npos || dot < lead) return {};
    std::string ext(name.substr(dot));
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return ext;
}

}  // namespace kelvora::extraction::detail
