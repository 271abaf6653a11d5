// PDF text and scan detection through MuPDF.
#include <fstream>

#include "ai/extraction/extract.h"
#include "fuzz_target.h"

namespace {

// Objects 1..n written with a correct cross-reference table.
std::string pdf(const std::vector<std::string>& objects) {
    // An object's number is its place in the list plus one, so callers write references such as "2
    // 0 R" by position. Object 1 must be the catalog, because the trailer names it as /Root.
    std::string out = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        // Taken before the object is appended, so it is the byte position of its "N 0 obj" line.
        // The first is 9, the length of the header line.
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = out.size();
    // The table has one entry more than there are objects: entry 0 is the head of the free list.
    out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const std::size_t offset : offsets) {
        char line[32];
        // A cross-reference entry must be exactly 20 bytes: 10 digits, a space, 5 digits, a space,
        // the letter n, a space and the newline.
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        out += line;
    }
    return out + "trailer\n<< /Size " + std::to_string(objects.size() + 1) +
           " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
}

// kids_count goes into the page tree as it stands, so a caller can declare a /Count that does not
// match the single page in /Kids.
std::string page_with(const std::string& content, const std::string& kids_count) {
    return pdf(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] " + kids_count + " >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 5 0 R >> "
         ">> /Contents 4 0 R >>",
         "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
         "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"});
}

// Nine levels of ten references to the next level: 10^9 pages declared.
std::string reused_tree() {
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>"};
    long long count = 1'000'000'000;
    for (int level = 0; level < 9; ++level) {
        std::string kids;
        // Level 0 is object 2 and points ten times at object 3; level 8 is object 10 and points at
        // object 11, the page. The content is then object 12 and the font 13, the numbers written
        // out below.
        for (int k = 0; k < 10; ++k) kids += std::to_string(level + 3) + " 0 R ";
        objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(count) +
                          " >>");
        // The counts agree with the tree: 10^9 at the root down to 10 at the last level, whose ten
        // references all name the same page.
        count /= 10;
    }
    const std::string content = "BT /F1 10 Tf 40 800 Td (Strona z wynikiem badania) Tj ET";
    objects.push_back(
        "<< /Type /Page /MediaBox [0 0 595 842] /Resources << /Font << /F1 13 0 R >> >> /Contents "
        "12 0 R >>");
    objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
                      "\nendstream");
    objects.push_back(
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    return pdf(objects);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string path = kelvora::fuzz::scratch_file(".pdf");
    // The temporary stream is closed at the end of this statement, so the bytes are in the file
    // before extract_file opens it. One path serves every input, and trunc drops the rest of a
    // longer earlier one.
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    const kelvora::extraction::ExtractResult result =
        kelvora::extraction::extract_file(path, [](const std::string&) {});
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
    };
}
