// A build without MuPDF (the Windows package until MuPDF is among its cross-built libraries):
// a PDF is reported like an unreadable one.
#include "ai/extraction/internal.h"

namespace kelvora::extraction::detail {

ExtractResult read_pdf(const std::string&, const ConsoleLine& console) {
    console_line(console, "Błąd PDF: ta wersja programu nie odczytuje plików PDF");
    return {};
}

}  // namespace kelvora::extraction::detail

namespace kelvora::extraction {

PdfBudget pdf_budget() { return {}; }
void set_pdf_budget(PdfBudget) {}

}  // namespace kelvora::extraction
