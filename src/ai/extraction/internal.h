#pragma once
// Per-format readers behind extract_file; each reports through the console given.
#include <cstdint>
#include <optional>
#include <string>

#include "ai/extraction/extract.h"

namespace kelvora::extraction::detail {

// Sends a line to the console, or to standard output when none is set; never throws.
void console_line(const ConsoleLine& console, const std::string& line) noexcept;

// Text or scan image of a PDF; failures print "Błąd PDF: ..." and give nothing.
[[nodiscard]] ExtractResult read_pdf(const std::string& path, const ConsoleLine& console);

// Body paragraphs, each followed by a line break; nothing when the file cannot be opened
// as a DOCX package or its document part is too large.
[[nodiscard]] std::string read_docx(const std::string& path, const ConsoleLine& console);

// Bytes the calling thread's DOCX readers have looked at after an "&" so far, for tests that
// hold the reference decoding to linear time.
[[nodiscard]] std::uint64_t docx_reference_bytes_scanned() noexcept;

// The file (at most MAX_TEXT_FILE_BYTES of it, with a console line when there is more) with
// invalid UTF-8 dropped; nothing when it cannot be read.
[[nodiscard]] std::optional<std::string> read_text_file(const std::string& path,
                                                        const ConsoleLine& console);

}  // namespace kelvora::extraction::detail
