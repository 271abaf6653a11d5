/*
 * Turns what local OCR finds in an image into boxes, a covered thumbnail and plain text, and draws
 * the covered picture later from the boxes still kept. compute_covering makes the value;
 * covered_image and covered_again take it back together with the same image. All drawing after
 * that first reading goes through kept_fields, so a box taken away disappears from picture,
 * thumbnail and summary alike. Without KELVORA_WITH_REDACTION the same functions exist, but a
 * covering then carries only an error.
 */
#include "capture/image_covering.h"

#include <algorithm>

#include "capture/gallery_model.h"
#ifdef KELVORA_WITH_REDACTION
#include "redaction/redactor.h"
#endif

namespace kelvora::capture {

bool CoverField::any_kept() const {
    return std::any_of(boxes.begin(), boxes.end(), [](const CoverBox& b) { return b.kept; });
}

std::size_t ImageCovering::covered_fields() const {
    return static_cast<std::size_t>(std::count_if(
        fields.begin(), fields.end(), [](const CoverField& f) { return f.any_kept(); }));
}

#ifdef KELVORA_WITH_REDACTION

namespace {

// The fields as the redaction library takes them, with only the boxes still kept.
std::vector<redaction::CoveredField> kept_fields(const ImageCovering& covering) {
    // A field that lost all its boxes is dropped: kept flags {true, false} give a field with one
    // box, {false, false} give no field. The size therefore equals covered_fields().
    std::vector<redaction::CoveredField> out;
    for (const CoverField& f : covering.fields) {
        redaction::CoveredField field;
        field.kind = f.kind;
        for (const CoverBox& b : f.boxes)
            if (b.kept) field.boxes.push_back(b.rect);
        if (!field.boxes.empty()) out.push_back(std::move(field));
    }
    return out;
}

}  // namespace

std::string ImageCovering::summary() const {
    const auto kept = kept_fields(*this);
    std::string out = redaction::fields_count_text(kept.size());
    if (!kept.empty()) out += " (" + redaction::kinds_summary(kept) + ")";
    return out;
}

ImageCovering compute_covering(const QImage& image) {
    ImageCovering out;
    const redaction::Redaction found = redaction::find_identifiers(image);
    if (!found.ok()) {
        out.error = found.error;
        return out;
    }
    for (const redaction::CoveredField& f : found.fields) {
        CoverField field;
        field.kind = f.kind;
        for (const QRect& r : f.boxes) field.boxes.push_back({r, true});
        out.fields.push_back(std::move(field));
    }
    out.text = redaction::plain_text(found.words);
    out.covered_thumb = make_thumbnail(redaction::cover(image, found.fields));
    return out;
}

QImage covered_image(const QImage& image, const ImageCovering& covering) {
    // A failed reading has no fields, so without this check the picture would come back with
    // nothing covered.
    if (!covering.ok()) return {};
    return redaction::cover(image, kept_fields(covering));
}

ImageCovering covered_again(ImageCovering covering, const QImage& image) {
    // Works on the by-value copy, so a covering already shared with others stays as it was.
    if (covering.ok()) covering.covered_thumb = make_thumbnail(covered_image(image, covering));
    return covering;
}

#else

std::string ImageCovering::summary() const { return std::to_string(covered_fields()); }

ImageCovering compute_covering(const QImage&) {
    ImageCovering out;
    out.error = "brak lokalnego OCR w tej wersji programu";
    return out;
}

QImage covered_image(const QImage&, const ImageCovering&) { return {}; }

ImageCovering covered_again(ImageCovering covering, const QImage&) { return covering; }

#endif

std::string ImageCovering::console_text() const { return "zakryto " + summary(); }

CoveringFuture ready_covering(CoveringPtr covering) {
    std::promise<CoveringPtr> promise;
    // Set before the future is handed out, so a waiter gets the value at once; the shared state
    // outlives this local promise.
    promise.set_value(std::move(covering));
    return promise.get_future().share();
}

}  // namespace kelvora::capture
