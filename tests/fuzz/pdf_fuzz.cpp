// PDF text and scan detection through MuPDF.
#include <chrono>
#include <cstdint>
#include <fstream>

#include "ai/extraction/extract.h"
#include "fuzz_target.h"

namespace {

// Objects 1..n written with a correct cross-reference table.
std::string pdf(const std::vector<std::string>& objects) {
    std::string out = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = out.size();
    out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const std::size_t offset : offsets) {
        char line[32];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        out += line;
    }
    return out + "trailer\n<< /Size " + std::to_string(objects.size() + 1) +
           " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
}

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
        for (int k = 0; k < 10; ++k) kids += std::to_string(level + 3) + " 0 R ";
        objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(count) +
                          " >>");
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

// A page of `width` x `height` points drawing nothing: a scan whose rendering must stay bounded.
std::string bare_page(const std::string& width, const std::string& height) {
    return pdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + width + " " + height + "] >>"});
}

std::string stream(const std::string& entries, const std::string& data) {
    return "<< " + entries + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
           "\nendstream";
}

// A JPEG 2000 image whose header declares side x side grey pixels, in a few hundred bytes.
std::string jpx_page(int side) {
    const auto be = [](std::string& out, std::uint64_t v, int bytes) {
        for (int i = bytes - 1; i >= 0; --i)
            out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    const auto s = static_cast<std::uint64_t>(side);
    std::string j2k = "\xFF\x4F\xFF\x51";
    be(j2k, 41, 2), be(j2k, 0, 2), be(j2k, s, 4), be(j2k, s, 4), be(j2k, 0, 8), be(j2k, s, 4);
    be(j2k, s, 4), be(j2k, 0, 8), be(j2k, 1, 2), j2k += "\x07\x01\x01";
    j2k += "\xFF\x52";
    be(j2k, 12, 2), j2k += std::string("\x00\x00\x00\x01\x00\x05\x04\x04\x00\x01", 10);
    j2k += "\xFF\x5C";
    be(j2k, 19, 2), j2k += '\x40', j2k += std::string(16, '\x40');
    j2k += "\xFF\x90";
    be(j2k, 10, 2), be(j2k, 0, 2), be(j2k, 0, 4), j2k += std::string("\x00\x01", 2);
    j2k += "\xFF\x93" + std::string(6, '\0') + "\xFF\xD9";
    return pdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /XObject << "
                "/Im0 5 0 R >> >> /Contents 4 0 R >>",
                stream("", "q 595 0 0 842 0 0 cm /Im0 Do Q"),
                stream("/Type /XObject /Subtype /Image /Width 8 /Height 8 /ColorSpace /DeviceGray "
                       "/BitsPerComponent 8 /Filter /JPXDecode",
                       j2k)});
}

// Form 1 shows form 2 twice, and so on: the leaf is drawn 2^(levels-1) times.
std::string repeated_form(int levels, const std::string& leaf) {
    const std::string font = "/Font << /F1 4 0 R >>";
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /XObject << /X 5 0 "
        "R >> " +
            font + " >> /Contents " + std::to_string(5 + levels) + " 0 R >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
    const std::string form = "/Type /XObject /Subtype /Form /BBox [0 0 595 842] /Resources << ";
    for (int k = 1; k < levels; ++k)
        objects.push_back(
            stream(form + "/XObject << /X " + std::to_string(5 + k) + " 0 R >> " + font + " >>",
                   "/X Do /X Do"));
    objects.push_back(stream(form + font + " >>", leaf));
    objects.push_back(stream("", "/X Do"));
    return pdf(objects);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string path = kelvora::fuzz::scratch_file(".pdf");
    // Within libFuzzer's own limits (20 s, 3 GB): a document that reaches these is refused
    // with its reason, which is the behaviour under test, not a hang.
    static const bool limited = [] {
        kelvora::extraction::set_pdf_budget({std::size_t{256} << 20, std::chrono::seconds(2),
                                             kelvora::extraction::MAX_PDF_TEXT_BYTES});
        return true;
    }();
    (void)limited;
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
        // The hostile documents found by attack: a page of 1 x 10^8 points, a JPEG 2000 image
        // of 32000^2, one form shown 2^20 times, shapes drawn 2^39 times.
        bare_page("1", "100000000"),
        jpx_page(32000),
        repeated_form(21, "BT /F1 10 Tf 40 800 Td (Ala ma kota i psa) Tj ET"),
        repeated_form(40, "0 0 m 9 9 l S 1 1 9 9 re f"),
    };
}
