// PDF text and scan detection through MuPDF.
#include <chrono>
#include <cstdint>
#include <fstream>

#include "ai/extraction/extract.h"
#include "fuzz_target.h"
#include "pdf_builders.h"

namespace {

using namespace kelvora::extraction::testing;

// The objects name each other by number, so their places in the list matter: the content stream
// comes fourth because the page asks for 4 0 R, and the font fifth for 5 0 R. kids_count goes into
// the page tree node as it is, so a caller can declare a count that its single kid does not match.
std::string page_with(const std::string& content, const std::string& kids_count) {
    return pdf_from_objects(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] " + kids_count + " >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 5 0 R >> "
         ">> /Contents 4 0 R >>",
         "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
         "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"});
}

// Nine levels of ten references to the next level: 10^9 pages declared.
std::string reused_tree() {
    // The catalog is object 1, so the node of level L is object L + 2 and its ten references all
    // name object L + 3. Level 8 is object 10 and points at object 11, the one real page.
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>"};
    // Each level declares the pages below it: 10^9 at level 0, a tenth of that at the next, and 10
    // at level 8, which agrees with its ten references.
    long long count = 1'000'000'000;
    for (int level = 0; level < 9; ++level) {
        std::string kids;
        for (int k = 0; k < 10; ++k) kids += std::to_string(level + 3) + " 0 R ";
        objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(count) +
                          " >>");
        count /= 10;
    }
    const std::string content = "BT /F1 10 Tf 40 800 Td (Strona z wynikiem badania) Tj ET";
    // The page lands at object 11, its content at 12 and the font at 13. Changing the number of
    // levels shifts them, and the references written here must follow.
    objects.push_back(
        "<< /Type /Page /MediaBox [0 0 595 842] /Resources << /Font << /F1 13 0 R >> >> /Contents "
        "12 0 R >>");
    objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
                      "\nendstream");
    objects.push_back(
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    return pdf_from_objects(objects);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Made once per process; each input then overwrites the same file.
    static const std::string path = kelvora::fuzz::scratch_file(".pdf");
    // Within libFuzzer's own limits (20 s, 3 GB): a document that reaches these is refused
    // with its reason, which is the behaviour under test, not a hang.
    static const bool limited = [] {
        kelvora::extraction::set_pdf_budget({std::size_t{256} << 20, std::chrono::seconds(2),
                                             kelvora::extraction::MAX_PDF_TEXT_BYTES});
        return true;
    }();
    (void)limited;
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // extract_file opens the path. Truncation keeps the tail of a longer earlier input out of this
    // one.
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    const kelvora::extraction::ExtractResult result =
        kelvora::extraction::extract_file(path, [](const std::string&) {});
    // A result without text passes, whatever the reason; text that was extracted must keep to the
    // byte limit set in the budget above.
    if (result.has_text() && result.text.size() > kelvora::extraction::MAX_PDF_TEXT_BYTES)
        kelvora::fuzz::fail();
    return 0;
}

std::vector<std::string> kelvora_fuzz_generated_inputs() {
    return {
        page_with("BT /F1 10 Tf 12 TL 40 800 Td (Rozpoznanie: nadcisnienie tetnicze I10, kontrola "
                  "za miesiac) Tj T* (Zalecenia) Tj ET",
                  "/Count 1"),
        page_with("", "/Count 1"),
        page_with("BT /F1 10 Tf 40 800 Td (x) Tj ET", "/Count 2000000000"),
        reused_tree(),
        "%PDF-1.4\n1 0 obj << /Type /Catalog >> endobj\ntrailer << /Root 1 0 R >>\n%%EOF",
        // The hostile documents found by attack: a page of 1 x 10^8 points, a JPEG 2000 image
        // of 32000^2, one form shown 2^20 times, shapes drawn 2^39 times.
        bare_page_pdf("1", "100000000"),
        jpx_image_pdf(32000, 8),
        repeated_form_pdf(21, "BT /F1 10 Tf 40 800 Td (Ala ma kota i psa) Tj ET"),
        repeated_form_pdf(40, "0 0 m 9 9 l S 1 1 9 9 re f"),
    };
}
