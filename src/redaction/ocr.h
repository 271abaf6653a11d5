#pragma once
// Local OCR with word boxes: Tesseract 5 through its C++ API. Every call uses an engine of its
// own thread (built on the thread's first call and kept for the next ones), so calls from
// several worker threads share nothing that changes.
#include <QImage>
#include <QRect>
#include <string>
#include <vector>

namespace kelvora::redaction {

struct OcrWord {
    std::string text;      // UTF-8, as Tesseract read it
    QRect box;             // in the pixels of the image that was read
    float confidence = 0;  // 0 to 100
    int line = 0;          // index of its text line, in reading order
};

// How Tesseract cuts the image into lines: a page reads in columns and paragraphs; sparse text
// (a screenshot of a program) finds every piece of text wherever it stands; a block is one
// piece of text already cut out (its lines are read as they stand, no columns searched).
enum class PageLayout { Page, SparseText, Block };

struct OcrOptions {
    std::string languages = "pol";
    PageLayout layout = PageLayout::Page;
    int dpi = 300;         // the resolution Tesseract assumes for the image
    std::string data_dir;  // folder of the .traineddata files; empty: Tesseract's own default
};

struct OcrResult {
    std::vector<OcrWord> words;
    std::string error;  // a Polish reason when the engine could not read; empty otherwise
    [[nodiscard]] bool ok() const { return error.empty(); }
};

// Reads the image once, as it is (8-bit grey is what Tesseract binarises best; other formats
// are converted first).
[[nodiscard]] OcrResult recognise(const QImage& image, const OcrOptions& options);

// The words' texts joined by blanks and line breaks: what a reader of the image would copy.
[[nodiscard]] std::string plain_text(const std::vector<OcrWord>& words);

}  // namespace kelvora::redaction
