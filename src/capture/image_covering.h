#pragma once
// The covering of one gallery image: the identifiers local OCR found, each with the boxes of its
// words (the user may take boxes away), the tile's covered thumbnail, and the OCR text. The
// covered picture itself is drawn from the boxes when it is sent: a solid box costs nothing
// beside a reading, and a full-size copy per item would double the gallery's memory. A value
// made on a worker and handed to the user-interface thread; shared, never changed.
#include <QImage>
#include <QRect>
#include <cstddef>
#include <future>
#include <memory>
#include <string>
#include <vector>

namespace kelvora::capture {

struct CoverBox {
    QRect rect;        // padded, in the image's pixels
    bool kept = true;  // false: the user took it away in the editor, so it is sent as it is
};

struct CoverField {
    std::string kind;  // PESEL, TEL, DANE_OSOBOWE, ...
    std::vector<CoverBox> boxes;
    [[nodiscard]] bool any_kept() const;
};

struct ImageCovering {
    std::vector<CoverField> fields;
    QImage covered_thumb;  // the tile thumbnail of the image with every kept box covered
    std::string text;      // what local OCR read, for the only-text mode
    std::string error;     // Polish: local OCR could not read the image, so it may not leave
    bool skipped = false;  // never read: the item had left the gallery before its turn came
    [[nodiscard]] bool ok() const { return error.empty() && !skipped; }
    // Fields with at least one box still covered.
    [[nodiscard]] std::size_t covered_fields() const;
    // "zakryto 4 pola (PESEL, 2 × DANE_OSOBOWE, TEL)", of the fields still covered.
    [[nodiscard]] std::string console_text() const;
    // "4 pola (PESEL, 2 × DANE_OSOBOWE, TEL)": the tile mark's longer description.
    [[nodiscard]] std::string summary() const;
};

using CoveringPtr = std::shared_ptr<const ImageCovering>;
// What the OCR run waits for: ready once the covering is found (or could not be).
using CoveringFuture = std::shared_future<CoveringPtr>;

// Reads the image with local OCR and covers what it finds; on any thread, several at once.
// Without local OCR in the build the covering carries an error and no image.
[[nodiscard]] ImageCovering compute_covering(const QImage& image);

// `image` (the pixels the covering was found on) with a solid box over every box kept; a null
// image when the covering did not read it or the copy cannot be made.
[[nodiscard]] QImage covered_image(const QImage& image, const ImageCovering& covering);
// The thumbnail made again for the boxes now kept: after the user took boxes away or put them
// back.
[[nodiscard]] ImageCovering covered_again(ImageCovering covering, const QImage& image);

// A ready future holding this covering (a finished one, for the run).
[[nodiscard]] CoveringFuture ready_covering(CoveringPtr covering);

}  // namespace kelvora::capture
