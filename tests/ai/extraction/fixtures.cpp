/*
 * Builds the documents the extraction tests read, and the scratch folder they are kept in.
 * PdfBuilder queues pages, and bytes() turns them into PDF objects that pdf_from_objects joins
 * into a file; references between objects are computed as numbers beforehand, so objects must be
 * appended in exactly that order. For DOCX, docx_entries produces the package parts and write_zip
 * stores them. Encryption goes through MuPDF, whose errors are jumps and not C++ exceptions. The
 * helpers that write files throw when they detect a failure, so a broken fixture is not mistaken
 * for an extraction result.
 */
#include "fixtures.h"

#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
#include <zip.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace kelvora::extraction::testing {

namespace {

// PDF string literal in WinAnsi from UTF-8 holding ASCII and Latin-1 letters.
std::string pdf_string(const std::string& utf8) {
    std::string out = "(";
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        auto c = static_cast<unsigned char>(utf8[i]);
        // In UTF-8 the lead bytes C2 and C3 cover U+0080 to U+00FF, so two bytes fold into one.
        // For "ó", C3 B3 gives (3 << 6) | 0x33 = F3. A lead byte at the very end of the string
        // falls through to the throw.
        if (c >= 0xC2 && c <= 0xC3 && i + 1 < utf8.size()) {
            c = static_cast<unsigned char>(((c & 0x1F) << 6) |
                                           (static_cast<unsigned char>(utf8[++i]) & 0x3F));
        } else if (c >= 0x80) {
            // Letters such as "ą" (C4 85) end here, so text for these PDFs has to be spelled
            // without them.
            throw std::invalid_argument("only ASCII and Latin-1 text fits Helvetica here");
        }
        // An unescaped parenthesis or backslash would change where the PDF literal ends or what it
        // says.
        if (c == '(' || c == ')' || c == '\\') out.push_back('\\');
        out.push_back(static_cast<char>(c));
    }
    return out + ")";
}

// The stream's default format has six significant digits: 595 stays "595", but a million would
// become "1e+06", which is not a PDF number. Page sides must stay below that.
std::string number(double v) {
    std::ostringstream s;
    s << v;
    return s.str();
}

}  // namespace

PdfBuilder& PdfBuilder::text_page(const std::vector<std::string>& lines, double width,
                                  double height) {
    // The lines are only stored here. A character the font cannot show throws later, in bytes().
    pages_.push_back({width, height, lines});
    return *this;
}

PdfBuilder& PdfBuilder::image_page(Rgb colour, double width, double height) {
    pages_.push_back({width, height, {}, true, colour});
    return *this;
}

PdfBuilder& PdfBuilder::empty_page(double width, double height) {
    pages_.push_back({width, height, {}});
    return *this;
}

std::string PdfBuilder::bytes() const {
    // Objects: 1 catalog, 2 page tree, 3 font, then per page: page, contents, image.
    std::vector<std::string> objects(3);
    std::string kids;
    std::vector<std::string> page_objects;
    for (const Page& page : pages_) {
        // An object's number is its position in the vector plus one. The first page gets 4, its
        // contents 5 and its image 6; without an image the next page starts at 6, otherwise at 7.
        const std::size_t page_id = objects.size() + 1;
        const std::size_t content_id = page_id + 1;
        const std::size_t image_id = page_id + 2;
        kids += std::to_string(page_id) + " 0 R ";
        std::string content;
        if (page.has_image) {
            // The cm operator stretches the unit square in which PDF draws an image over the whole
            // page. This comes before the text, so text would lie on top.
            content =
                "q " + number(page.width) + " 0 0 " + number(page.height) + " 0 0 cm /Im0 Do Q\n";
        }
        if (!page.lines.empty()) {
            // The first baseline is 40 points below the top edge, at 802 on a page 842 high, and
            // each T* moves down by the leading of 12.
            content += "BT /F1 10 Tf 12 TL 40 " + number(page.height - 40) + " Td\n";
            for (const std::string& line : page.lines) content += pdf_string(line) + " Tj T*\n";
            content += "ET\n";
        }
        std::string resources = "/Font << /F1 3 0 R >>";
        if (page.has_image)
            resources += " /XObject << /Im0 " + std::to_string(image_id) + " 0 R >>";
        // The page, its contents and its image must be appended in this order, because their
        // numbers are already written into the references.
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + number(page.width) +
                          " " + number(page.height) + "] /Resources << " + resources +
                          " >> /Contents " + std::to_string(content_id) + " 0 R >>");
        // The length counts the content alone, without the line break placed before endstream.
        objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" +
                          content + "\nendstream");
        if (page.has_image) {
            std::string pixels;
            // Four pixels of three bytes make the 12 bytes that the image dictionary declares for
            // its 2 x 2 size.
            for (int i = 0; i < 4; ++i) {
                pixels.push_back(static_cast<char>(page.colour.r));
                pixels.push_back(static_cast<char>(page.colour.g));
                pixels.push_back(static_cast<char>(page.colour.b));
            }
            objects.push_back(
                "<< /Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB "
                "/BitsPerComponent 8 /Length 12 >>\nstream\n" +
                pixels + "\nendstream");
        }
    }
    // The first three slots were reserved so that pages could refer to objects 2 and 3. The page
    // tree can be filled in only now, when the list of kids is complete; with no pages it is empty
    // and its count is 0.
    objects[0] = "<< /Type /Catalog /Pages 2 0 R >>";
    objects[1] =
        "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages_.size()) + " >>";
    objects[2] =
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";

    // A binary comment after the version, as writers put it, so readers treat the file as binary.
    return pdf_from_objects(objects, "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
}

std::string reused_page_tree_pdf(int levels, int fanout, const std::string& line, int lines) {
    // 1 catalog, 2 .. levels+1 the tree nodes, then the page, its contents and the font.
    std::vector<std::string> objects;
    objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
    long long count = 1;
    // Gives fanout to the power of levels: ten kids on nine levels make 1,000,000,000 pages.
    for (int k = 0; k < levels; ++k) count *= fanout;
    // With nine levels the nodes are objects 2 to 10, the page is 11, its contents 12 and the font
    // 13.
    const int page_id = levels + 2;
    for (int k = 0; k < levels; ++k) {
        std::string kids;
        // Node k is object k + 2, and all its kids are the one object after it. For the last node
        // that object is the page.
        for (int i = 0; i < fanout; ++i) kids += std::to_string(k + 3) + " 0 R ";
        objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(count) +
                          " >>");
        // Each level down declares its own share, so the last node's count equals fanout.
        count /= fanout;
    }
    std::string content = "BT /F1 10 Tf 12 TL 40 800 Td\n";
    for (int i = 0; i < lines; ++i) content += pdf_string(line) + " Tj T*\n";
    content += "ET\n";
    objects.push_back("<< /Type /Page /MediaBox [0 0 595 842] /Resources << /Font << /F1 " +
                      std::to_string(page_id + 2) + " 0 R >> >> /Contents " +
                      std::to_string(page_id + 1) + " 0 R >>");
    objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
                      "\nendstream");
    objects.push_back(
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");

    return pdf_from_objects(objects);
}

void write_encrypted_pdf(const std::string& plain_pdf, const std::filesystem::path& out,
                         const std::string& user_password, const std::string& owner_password) {
    fz_context* ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
    if (!ctx) throw std::runtime_error("no MuPDF context");
    // MuPDF's fz_try is built on setjmp. Without volatile, pointers assigned inside the block
    // could hold stale values once an error has jumped out of it, and the cleanup would drop the
    // wrong thing.
    fz_stream* volatile stream = nullptr;
    pdf_document* volatile doc = nullptr;
    bool ok = true;
    // Made before the try block, since a jump out of it would skip the destructor of a string
    // created inside.
    const std::string out_path = out.string();
    fz_try(ctx) {
        // The stream reads plain_pdf's memory in place, so that string has to live until the
        // stream is dropped.
        stream = fz_open_memory(ctx, reinterpret_cast<const unsigned char*>(plain_pdf.data()),
                                plain_pdf.size());
        doc = pdf_open_document_with_stream(ctx, stream);
        pdf_write_options options = pdf_default_write_options;
        options.do_encrypt = PDF_ENCRYPT_AES_256;
        options.permissions = -1;
        std::snprintf(options.upwd_utf8, sizeof options.upwd_utf8, "%s", user_password.c_str());
        std::snprintf(options.opwd_utf8, sizeof options.opwd_utf8, "%s", owner_password.c_str());
        pdf_save_document(ctx, doc, out_path.c_str(), &options);
    }
    // Runs after success and after failure alike; a pointer that was never set is still null,
    // which the drop functions accept.
    fz_always(ctx) {
        pdf_drop_document(ctx, doc);
        fz_drop_stream(ctx, stream);
    }
    fz_catch(ctx) { ok = false; }
    fz_drop_context(ctx);
    // Thrown only after the context is gone, as a C++ exception leaving the catch block would skip
    // fz_drop_context.
    if (!ok) throw std::runtime_error("could not write the encrypted PDF");
}

void write_zip(const std::filesystem::path& out, const std::vector<ZipEntry>& entries) {
    int error = 0;
    const std::u8string name = out.u8string();  // libzip takes UTF-8 on every system
    zip_t* archive =
        zip_open(std::string(name.begin(), name.end()).c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive) throw std::runtime_error("zip_open failed");
    for (const ZipEntry& entry : entries) {
        // The final 0 leaves the buffer with the caller. libzip reads it only in zip_close, so the
        // entries must stay alive and unchanged until then.
        zip_source_t* source = zip_source_buffer(archive, entry.data.data(), entry.data.size(), 0);
        if (!source || zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_OVERWRITE) < 0) {
            // The archive takes over the source only when adding succeeds, so after a failure it
            // must be freed here.
            zip_source_free(source);
            zip_discard(archive);
            throw std::runtime_error("zip_file_add failed");
        }
    }
    // Compression and writing happen in this call. When it fails the archive is still open, and
    // zip_discard has to release it.
    if (zip_close(archive) != 0) {
        zip_discard(archive);
        throw std::runtime_error("zip_close failed");
    }
}

// The part name goes in three times: with a leading slash in the content types, without one as the
// relationship target, and as the entry's own name. They must agree for the document to be found.
std::vector<ZipEntry> docx_entries(const std::string& body_xml, const std::string& part) {
    const std::string content_types =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" "
        "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Override PartName=\"/" +
        part +
        "\" ContentType=\"application/"
        "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/></Types>";
    const std::string rels =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
        "officeDocument\" Target=\"" +
        part + "\"/></Relationships>";
    const std::string document =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
        "<w:body>" +
        body_xml + "<w:sectPr/></w:body></w:document>";
    return {{"[Content_Types].xml", content_types}, {"_rels/.rels", rels}, {part, document}};
}

std::string docx_paragraph(const std::string& text) {
    // The text is inserted without escaping, so callers can pass references or deliberately broken
    // XML. The preserve attribute marks outer spaces as significant.
    return "<w:p><w:r><w:t xml:space=\"preserve\">" + text + "</w:t></w:r></w:p>";
}

std::string read_bytes(const std::filesystem::path& path) {
    // A file that cannot be opened gives an empty string and no error.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_bytes(const std::filesystem::path& path, const std::string& bytes) {
    // Truncation matters to loops that reuse one name: a shorter file must not keep the tail of a
    // longer one.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

// create_directory fails on an existing name, so a folder another run holds is never shared.
TempDir::TempDir() {
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char name[32];
        // The prefix, eight hexadecimal digits and the terminator take 25 of the 32 characters.
        std::snprintf(name, sizeof name, "kelvora-extract-%08x", random());
        const std::filesystem::path candidate = std::filesystem::temp_directory_path() / name;
        // False means the name is taken and another is tried; other errors, such as a missing
        // parent folder, throw at once.
        if (std::filesystem::create_directory(candidate)) {
            dir_ = candidate;
            return;
        }
    }
    throw std::runtime_error("no free temporary folder name");
}

TempDir::~TempDir() {
    std::error_code ignored;
    // The overload with an error code is used because an exception leaving a destructor would end
    // the whole test program.
    std::filesystem::remove_all(dir_, ignored);
}

std::string TempDir::put(const std::string& name, const std::string& bytes) const {
    write_bytes(file(name), bytes);
    return file(name).string();
}

bool Console::has_line_starting(const std::string& prefix) const {
    for (const std::string& line : lines)
        if (line.starts_with(prefix)) return true;
    return false;
}

}  // namespace kelvora::extraction::testing
