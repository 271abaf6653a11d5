#pragma once
// Turns a document file into something the gallery can hold: its text, or, for a scanned PDF,
// an image of its first page. No model is involved.
#include <QImage>
#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

namespace kelvora::extraction {

enum class ExtractKind { Nothing, Text, Image };

struct ExtractResult {
    ExtractKind kind = ExtractKind::Nothing;
    std::string text;  // UTF-8, trimmed and non-empty when kind == Text
    QImage image;      // first page at 200 dpi when kind == Image
    // Nothing came back because the document went over a limit of memory, time or size: a
    // Polish sentence for the user saying so (empty otherwise).
    std::string refusal;

    [[nodiscard]] bool has_text() const { return kind == ExtractKind::Text; }
    [[nodiscard]] bool has_image() const { return kind == ExtractKind::Image; }
    [[nodiscard]] bool is_nothing() const { return kind == ExtractKind::Nothing; }
};

// Receives each console line (no trailing newline), on the thread that called extract_file.
using ConsoleLine = std::function<void(const std::string& line)>;

// The file type is the path's extension in lower case: .pdf, .docx, and the plain text types
// .txt .md .py .json .xml .log .ini; anything else yields nothing. Never throws. Safe to call
// from several threads at once (each call has its own MuPDF context). `path` is UTF-8.
// Console lines (scan detected, PDF errors, MuPDF's own messages) go to `console`, or to
// the program's log when it is empty.
[[nodiscard]] ExtractResult extract_file(const std::string& path,
                                         const ConsoleLine& console = {}) noexcept;

// Documents whose trimmed text has fewer characters than this count as scans.
inline constexpr std::size_t MIN_PDF_TEXT_CHARS = 50;
// A scanned first page is rendered at this resolution.
inline constexpr double SCAN_RENDER_DPI = 200.0;
// A larger word/document.xml (uncompressed) is refused, so a zip bomb cannot exhaust memory.
inline constexpr std::size_t MAX_DOCX_XML_BYTES = 50u * 1024u * 1024u;
// A PDF is read up to this many pages: a page tree that reuses one subtree declares 10^9 pages
// in 2 KB. Real documents (discharge letters, results) are far shorter.
inline constexpr int MAX_PDF_PAGES = 2000;
// The text kept from one PDF; reading stops at the page that reaches it.
inline constexpr std::size_t MAX_PDF_TEXT_BYTES = 8u * 1024u * 1024u;
// A plain text file is read up to this many bytes: more than a model takes in one request.
inline constexpr std::size_t MAX_TEXT_FILE_BYTES = 8u * 1024u * 1024u;
// A scanned page rendering is scaled down to stay within this many pixels, and within this
// many on either side (absurd page sizes: a page of 1 x 10^8 points).
inline constexpr std::size_t MAX_SCAN_PIXELS = 40u * 1000u * 1000u;
inline constexpr int MAX_SCAN_SIDE = 20'000;
// A JPEG 2000 image is decoded outside MuPDF's allocator, so its size is read from its header
// first: one of more samples (width x height x components) makes the document too large.
inline constexpr double MAX_JPX_SAMPLES = 120e6;

// What one PDF may cost: MuPDF's allocations in all, and the time of the whole document
// (opening, every page, the scan rendering), and the text kept (checked inside a page too).
struct PdfBudget {
    std::size_t memory_bytes = std::size_t{1} << 30;
    std::chrono::milliseconds time{20'000};
    std::size_t text_bytes = MAX_PDF_TEXT_BYTES;
};
[[nodiscard]] PdfBudget pdf_budget();
// Tests lower the limits to reach them quickly; the program keeps the defaults.
void set_pdf_budget(PdfBudget budget);

}  // namespace kelvora::extraction
