#pragma once
// Small PDFs written by hand, for the extraction tests and the PDF fuzz target's seeds: no
// library is needed to build them.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace kelvora::extraction::testing {

// A PDF of the given objects, the first being the catalog: numbering, cross-reference table
// and trailer are added after the header.
inline std::string pdf_from_objects(const std::vector<std::string>& objects,
                                    const std::string& header = "%PDF-1.5\n") {
    std::string out = header;
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = out.size();
    out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const std::size_t offset : offsets) {
        char entry[32];
        std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
        out += entry;
    }
    out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) +
           " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return out;
}

// A stream object: the dictionary's entries (without << >>) and the data.
inline std::string pdf_stream(const std::string& entries, const std::string& data) {
    return "<< " + entries + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
           "\nendstream";
}

// One page of `width` x `height` points (written without exponents), drawing nothing.
inline std::string bare_page_pdf(const std::string& width, const std::string& height) {
    return pdf_from_objects(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + width + " " + height + "] >>"});
}

// One A4 page showing a JPEG 2000 image whose codestream declares side x side grey pixels, while
// the image dictionary says dictionary_side.
inline std::string jpx_image_pdf(int side, int dictionary_side) {
    const auto be = [](std::string& out, std::uint64_t v, int bytes) {
        for (int i = bytes - 1; i >= 0; --i)
            out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    const auto s = static_cast<std::uint64_t>(side);
    std::string j2k = "\xFF\x4F\xFF\x51";  // SOC, SIZ: one tile, one 8-bit component
    be(j2k, 41, 2), be(j2k, 0, 2), be(j2k, s, 4), be(j2k, s, 4), be(j2k, 0, 8), be(j2k, s, 4);
    be(j2k, s, 4), be(j2k, 0, 8), be(j2k, 1, 2), j2k += "\x07\x01\x01";
    j2k += "\xFF\x52";  // COD: five decomposition levels, reversible
    be(j2k, 12, 2), j2k += std::string("\x00\x00\x00\x01\x00\x05\x04\x04\x00\x01", 10);
    j2k += "\xFF\x5C";  // QCD: no quantisation
    be(j2k, 19, 2), j2k += '\x40', j2k += std::string(16, '\x40');
    j2k += "\xFF\x90";  // SOT, SOD, six empty packets, EOC
    be(j2k, 10, 2), be(j2k, 0, 2), be(j2k, 0, 4), j2k += std::string("\x00\x01", 2);
    j2k += "\xFF\x93" + std::string(6, '\0') + "\xFF\xD9";
    return pdf_from_objects(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /XObject << /Im0 5 "
         "0 R >> >> /Contents 4 0 R >>",
         pdf_stream("", "q 595 0 0 842 0 0 cm /Im0 Do Q"),
         pdf_stream("/Type /XObject /Subtype /Image /Width " + std::to_string(dictionary_side) +
                        " /Height " + std::to_string(dictionary_side) +
                        " /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /JPXDecode",
                    j2k)});
}

// One page that shows form 1, which shows form 2 twice, ... down to form `levels`, which draws
// `leaf` (content operators; font /F1 is Helvetica): the leaf is drawn 2^(levels-1) times.
inline std::string repeated_form_pdf(int levels, const std::string& leaf) {
    // 1 catalog, 2 pages, 3 page, 4 font, 5 .. 4+levels the forms, then the page's contents.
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
            pdf_stream(form + "/XObject << /X " + std::to_string(5 + k) + " 0 R >> " + font + " >>",
                       "/X Do /X Do"));
    objects.push_back(pdf_stream(form + font + " >>", leaf));
    objects.push_back(pdf_stream("", "/X Do"));
    return pdf_from_objects(objects);
}

// One A4 page showing a JPEG 2000 image whose header declares side x side grey pixels: a few
// hundred bytes that a decoder would turn into side^2 samples.
inline std::string jpx_image_pdf(int side) { return jpx_image_pdf(side, side); }

}  // namespace kelvora::extraction::testing
