#pragma once
// Document fixtures built at run time: hand-written PDFs, DOCX packages written with libzip,
// and a scratch folder that disappears with the test.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "ai/extraction/extract.h"
#include "pdf_builders.h"

namespace kelvora::extraction::testing {

struct Rgb {
    std::uint8_t r, g, b;
};

// Writes PDF files by hand: Helvetica text (WinAnsi, so ASCII and Latin-1 letters only) and
// pages filled with a flat image, which is what a scanner produces.
class PdfBuilder {
  public:
    PdfBuilder& text_page(const std::vector<std::string>& lines, double width = 595,
                          double height = 842);
    PdfBuilder& image_page(Rgb colour, double width = 595, double height = 842);
    PdfBuilder& empty_page(double width, double height);
    [[nodiscard]] std::string bytes() const;

  private:
    struct Page {
        double width, height;
        std::vector<std::string> lines;
        bool has_image = false;
        Rgb colour{};
    };
    std::vector<Page> pages_;
};

// A page tree of `levels` levels whose every node lists the next one `fanout` times, down to one
// text page of `lines` copies of `line`: fanout^levels pages declared in a few hundred bytes.
std::string reused_page_tree_pdf(int levels, int fanout, const std::string& line, int lines);

// Re-saves a PDF with AES-256 encryption through MuPDF's writer.
void write_encrypted_pdf(const std::string& plain_pdf, const std::filesystem::path& out,
                         const std::string& user_password, const std::string& owner_password);

struct ZipEntry {
    std::string name;
    std::string data;
};
void write_zip(const std::filesystem::path& out, const std::vector<ZipEntry>& entries);

// A minimal Word package whose body holds the given XML.
std::vector<ZipEntry> docx_entries(const std::string& body_xml,
                                   const std::string& part = "word/document.xml");
std::string docx_paragraph(const std::string& text);

std::string read_bytes(const std::filesystem::path& path);
void write_bytes(const std::filesystem::path& path, const std::string& bytes);

class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    [[nodiscard]] std::filesystem::path file(const std::string& name) const { return dir_ / name; }
    // Writes the bytes and returns the path as the UTF-8 string extract_file takes.
    std::string put(const std::string& name, const std::string& bytes) const;

  private:
    std::filesystem::path dir_;
};

// Collects console lines of one call.
struct Console {
    std::vector<std::string> lines;
    [[nodiscard]] ConsoleLine sink() {
        return [this](const std::string& line) { lines.push_back(line); };
    }
    [[nodiscard]] bool has_line_starting(const std::string& prefix) const;
};

}  // namespace kelvora::extraction::testing
