#pragma once
// Covering identifiers in images: local OCR prepared for the kind of image, the spans of the
// text scrubber and of the image rules mapped back to word boxes, solid boxes over them.
#include <QColor>
#include <QImage>
#include <QRect>
#include <memory>
#include <string>
#include <vector>

#include "redaction/ocr.h"
#include "redaction/spans.h"

namespace kelvora::redaction {

// A screenshot of a program holds sparse, small, sharp text; a page (a letter, a scan) holds
// paragraphs. Auto tells them apart by the flat areas a screenshot has.
enum class ImageKind { Auto, Screenshot, Page };

struct RedactOptions {
    ImageKind kind = ImageKind::Auto;
    std::string data_dir;  // folder of pol.traineddata; empty: Tesseract's own default
    std::string languages = "pol";
};

// One identifier: its kind and the padded boxes of its words, in the image's pixels.
struct CoveredField {
    std::string kind;
    std::string text;  // what OCR read, for the tool's report
    std::vector<QRect> boxes;
};

struct Redaction {
    std::vector<CoveredField> fields;
    std::vector<OcrWord> words;  // every word read, in the image's pixels
    std::string error;           // Polish; empty when the image was read
    [[nodiscard]] bool ok() const { return error.empty(); }
};

// How the image is prepared for OCR (public for the benchmarks and tests).
struct Prepared {
    QImage image;        // 8-bit grey, dark text on white
    double scale = 1.0;  // prepared size / original size
    ImageKind kind = ImageKind::Page;
};
[[nodiscard]] Prepared prepare_for_ocr(const QImage& image, ImageKind kind);

// The finders that run over the OCR text: the scrubber's alignment and the image rules.
[[nodiscard]] std::vector<std::unique_ptr<SpanFinder>> default_finders();

// Reads the image and finds every identifier; safe to call from several threads at once.
[[nodiscard]] Redaction find_identifiers(const QImage& image, const RedactOptions& options = {});
// The fields for words already read (the OCR step left out): the finders and (unless
// layout_rules is false) the column rules, words joined into fields, boxes padded and kept
// inside the image's size.
[[nodiscard]] std::vector<CoveredField> fields_for_words(
    const std::vector<OcrWord>& words, const std::vector<std::unique_ptr<SpanFinder>>& finders,
    QSize size, bool layout_rules = true);

// A copy of the image with a solid box of one colour over every field's boxes.
[[nodiscard]] QImage cover(const QImage& image, const std::vector<CoveredField>& fields,
                           QColor colour = Qt::black);

// "PESEL, 2 × DANE_OSOBOWE, TEL": the kinds in the order first met, repeated ones counted.
[[nodiscard]] std::string kinds_summary(const std::vector<CoveredField>& fields);
// "1 pole", "4 pola", "5 pól", "22 pola": the count with its Polish noun.
[[nodiscard]] std::string fields_count_text(std::size_t count);

}  // namespace kelvora::redaction
