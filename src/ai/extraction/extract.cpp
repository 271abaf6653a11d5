/*
 * Picks a reader by the path's lower-case extension and packs what it returns into one result
 * type. PDFs produce a finished result of their own, while DOCX and plain text files come back as
 * strings that share one step of UTF-8 scrubbing and trimming. The plain text reader is here too
 * and takes a bounded head of the file in small chunks. Exceptions from the readers end in the
 * noexcept entry point, where they become a console line and an empty result.
 */
#include "ai/extraction/extract.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <string_view>

#include "ai/extraction/internal.h"
#include "ai/extraction/text_utils.h"
#include "core/log.h"

namespace kelvora::extraction {

namespace {

constexpr std::array<std::string_view, 7> TEXT_EXTENSIONS = {".txt", ".md",  ".py", ".json",
                                                             ".xml", ".log", ".ini"};

bool is_text_extension(std::string_view ext) {
    for (const std::string_view known : TEXT_EXTENSIONS)
        if (ext == known) return true;
    return false;
}

// Blank input leaves the kind at Nothing, so a Text result has at least one character left after
// trimming.
ExtractResult text_result(std::string_view text) {
    ExtractResult result;
    const std::string clean = detail::drop_invalid_utf8(text);
    const std::string_view trimmed = py_strip_view(clean);
    if (!trimmed.empty()) {
        result.kind = ExtractKind::Text;
        result.text = std::string(trimmed);
    }
    return result;
}

}  // namespace

namespace detail {

void console_line(const ConsoleLine& console, const std::string& line) noexcept {
    try {
        if (console) {
            console(line);
        } else {
            kelvora::log::print(line);
        }
    } catch (...) {
        // A failing console must not turn a handled error into a crash.
    }
}

std::optional<std::string> read_text_file(const std::string& path, const ConsoleLine& console) {
    // Going through u8string makes filesystem::path take the bytes as UTF-8; a plain std::string
    // would be read in the platform's narrow encoding, which on Windows can break non-ASCII names.
    const std::u8string u8(path.begin(), path.end());
    std::ifstream in(std::filesystem::path(u8), std::ios::binary);
    if (!in) return std::nullopt;
    // Only the head: the model takes a few megabytes, and a file of gigabytes must not be loaded
    // (nor scrubbed) whole.
    std::string bytes;
    char chunk[64 * 1024];
    while (bytes.size() < MAX_TEXT_FILE_BYTES) {
        const std::size_t want = std::min(sizeof chunk, MAX_TEXT_FILE_BYTES - bytes.size());
        in.read(chunk, static_cast<std::streamsize>(want));
        if (in.gcount() <= 0) break;
        bytes.append(chunk, static_cast<std::size_t>(in.gcount()));
    }
    if (in.bad()) return std::nullopt;
    // The peek happens only once the limit is filled, so a file of exactly that length prints
    // nothing and one byte more does.
    if (bytes.size() >= MAX_TEXT_FILE_BYTES && in.peek() != std::char_traits<char>::eof()) {
        std::error_code error;
        const auto size = std::filesystem::file_size(std::filesystem::path(u8), error);
        // Rounded up to whole megabytes: 8 MiB and one byte shows as 9, so the message does not
        // say that 8 MB were cut to 8 MB.
        const std::string whole =
            error ? std::string("ponad ") + std::to_string(MAX_TEXT_FILE_BYTES / (1024 * 1024))
                  : std::to_string((size + 1024 * 1024 - 1) / (1024 * 1024));
        console_line(console, "[DATA AGENT] Plik tekstowy ma " + whole +
                                  " MB; odczytano tylko pierwsze " +
                                  std::to_string(MAX_TEXT_FILE_BYTES / (1024 * 1024)) + " MB.");
    }
    // A character cut at the end is dropped with the other invalid bytes.
    std::string text = normalize_newlines(drop_invalid_utf8(bytes));
    // A byte-order mark is no part of the text.
    if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
    return text;
}

}  // namespace detail

ExtractResult extract_file(const std::string& path, const ConsoleLine& console) noexcept {
    try {
        const std::string ext = detail::lower_extension(path);
        if (ext == ".pdf") return detail::read_pdf(path, console);
        if (ext == ".docx") return text_result(detail::read_docx(path, console));
        if (is_text_extension(ext)) {
            const std::optional<std::string> text = detail::read_text_file(path, console);
            return text ? text_result(*text) : ExtractResult{};
        }
        return {};
    } catch (const std::exception& e) {
        detail::console_line(console, std::string("Globalny błąd ekstrakcji: ") + e.what());
    } catch (...) {
        detail::console_line(console, "Globalny błąd ekstrakcji: nieznany błąd");
    }
    return {};
}

}  // namespace kelvora::extraction
