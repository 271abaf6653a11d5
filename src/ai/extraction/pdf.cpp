// PDF text and scan rendering with MuPDF.
//
// MuPDF reports errors by longjmp, which skips C++ destructors. Every fz_try below therefore
// lives in a small helper that touches only MuPDF's C objects; C++ strings and images are
// built outside them.
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "ai/extraction/internal.h"
#include "ai/extraction/text_utils.h"

namespace kelvora::extraction::detail {

namespace {

// A fixed array keeps Failure free of heap memory, so a longjmp past it can leak nothing.
constexpr std::size_t ERROR_CAP = 512;

// Carries an error message out of an fz_try helper. MuPDF keeps the caught text in the context,
// where a later error can overwrite it, so each fz_catch copies it here before returning.
struct Failure {
    char message[ERROR_CAP] = {};
    void set(const char* text) noexcept {
        // strncpy writes no terminator when the text fills the limit, so the last byte is set by
        // hand: a 600-byte message keeps its first 511 bytes.
        std::strncpy(message, text ? text : "", ERROR_CAP - 1);
        message[ERROR_CAP - 1] = '\0';
    }
};

// MuPDF calls this from C code, which a C++ exception must not cross, so a failure to build or
// print the line is swallowed. The user pointer is the ConsoleLine given to new_context, which
// therefore has to outlive the context.
void on_mupdf_error(void* user, const char* message) noexcept {
    try {
        console_line(*static_cast<const ConsoleLine*>(user),
                     std::string("[MuPDF] błąd: ") + message);
    } catch (...) {
    }
}

void on_mupdf_warning(void* user, const char* message) noexcept {
    try {
        console_line(*static_cast<const ConsoleLine*>(user),
                     std::string("[MuPDF] ostrzeżenie: ") + message);
    } catch (...) {
    }
}

struct ContextDeleter {
    // MuPDF holds back repeated warnings to count them, so they are flushed while the context
    // still exists. This can run the warning callback, so the console must still be alive here.
    void operator()(fz_context* ctx) const noexcept {
        fz_flush_warnings(ctx);
        fz_drop_context(ctx);
    }
};
using ContextPtr = std::unique_ptr<fz_context, ContextDeleter>;

// A context of our own per call: MuPDF contexts must not be shared between threads.
ContextPtr new_context(const ConsoleLine& console) {
    ContextPtr ctx(fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT));
    if (ctx) {
        fz_set_error_callback(ctx.get(), on_mupdf_error, const_cast<ConsoleLine*>(&console));
        fz_set_warning_callback(ctx.get(), on_mupdf_warning, const_cast<ConsoleLine*>(&console));
    }
    return ctx;
}

// Owns the opened document. It must be destroyed before its context, which read_pdf ensures by
// declaring it after ctx. After a failed open doc is still null, which fz_drop_document accepts.
struct Document {
    fz_context* ctx;
    fz_document* doc = nullptr;
    ~Document() { fz_drop_document(ctx, doc); }
};

bool open_pdf(fz_context* ctx, const char* path, Document& out, int& pages, Failure& failure) {
    // Both pointers change inside fz_try and are read after a possible longjmp; without volatile
    // their values there would be indeterminate.
    fz_stream* volatile stream = nullptr;
    pdf_document* volatile pdf = nullptr;
    fz_try(ctx) {
        stream = fz_open_file(ctx, path);
        // Opened as PDF whatever the bytes say: the extension already chose the format.
        pdf = pdf_open_document_with_stream(ctx, stream);
        fz_document* doc = &pdf->super;
        // Thrown as a MuPDF error so that a refused document takes the same way out as a damaged
        // one: fz_always releases it and fz_catch copies the message.
        if (fz_needs_password(ctx, doc) && !fz_authenticate_password(ctx, doc, ""))
            fz_throw(ctx, FZ_ERROR_GENERIC, "dokument chroniony hasłem");
        pages = fz_count_pages(ctx, doc);
        out.doc = doc;
        // Ownership has passed to out, so clearing pdf keeps fz_always from dropping a document
        // the caller is about to use.
        pdf = nullptr;
    }
    fz_always(ctx) {
        // The document holds its own reference to the stream, so this one is released on success
        // as well as on failure.
        fz_drop_stream(ctx, stream);
        if (pdf) fz_drop_document(ctx, &pdf->super);
    }
    fz_catch(ctx) {
        failure.set(fz_caught_message(ctx));
        return false;
    }
    return true;
}

// Returns the structured text of one page, counted from zero, or null with the reason in failure.
// The caller owns the result and must drop it with fz_drop_stext_page.
fz_stext_page* load_page_text(fz_context* ctx, fz_document* doc, int number, Failure& failure) {
    fz_stext_page* volatile text = nullptr;
    fz_try(ctx) {
        fz_stext_options options{};
        text = fz_new_stext_page_from_page_number(ctx, doc, number, &options);
    }
    fz_catch(ctx) {
        failure.set(fz_caught_message(ctx));
        return nullptr;
    }
    return text;
}

// Lines end with a line break and blocks are set apart by an empty line, as mutool prints them.
std::string page_text(const fz_stext_page* page) {
    // Two one-line blocks "A" and "B" build up "A\n\nB\n\n"; trimming the end leaves "A\n\nB". A
    // page holding nothing but image blocks comes out empty.
    std::string out;
    for (const fz_stext_block* block = page->first_block; block; block = block->next) {
        if (block->type != FZ_STEXT_BLOCK_TEXT) continue;
        for (const fz_stext_line* line = block->u.t.first_line; line; line = line->next) {
            for (const fz_stext_char* ch = line->first_char; ch; ch = ch->next)
                if (ch->c > 0) append_code_point(out, static_cast<char32_t>(ch->c));
            out.push_back('\n');
        }
        out.push_back('\n');
    }
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

// Renders page 0 as RGB without alpha, the three-component layout to_image expects. The caller
// owns the pixmap; null means failure holds the reason.
fz_pixmap* render_first_page(fz_context* ctx, fz_document* doc, Failure& failure) {
    fz_page* volatile page = nullptr;
    fz_pixmap* volatile pixmap = nullptr;
    fz_try(ctx) {
        page = fz_load_page(ctx, doc, 0);
        const fz_rect bounds = fz_bound_page(ctx, page);
        // PDF units are 1/72 inch, so this factor turns page units into pixels at the scan
        // resolution.
        double zoom = SCAN_RENDER_DPI / 72.0;
        const double width = (static_cast<double>(bounds.x1) - bounds.x0) * zoom;
        const double height = (static_cast<double>(bounds.y1) - bounds.y0) * zoom;
        // Rejects empty, inverted and non-finite page boxes before the size is used in the
        // division and square root below.
        if (!std::isfinite(width) || !std::isfinite(height) || width < 1.0 || height < 1.0)
            fz_throw(ctx, FZ_ERROR_GENERIC, "nieprawidłowy rozmiar strony");
        // An absurd page size must not cost gigabytes: keep the shape, lower the resolution.
        const double pixels = width * height;
        // Pixels grow with the square of the zoom, hence the root: a page of four times the limit
        // gets its zoom multiplied by 0.5 * 0.999. The last factor leaves room for rounding up to
        // whole pixels.
        if (pixels > static_cast<double>(MAX_SCAN_PIXELS))
            zoom *= std::sqrt(static_cast<double>(MAX_SCAN_PIXELS) / pixels) * 0.999;
        pixmap = fz_new_pixmap_from_page(
            ctx, page, fz_scale(static_cast<float>(zoom), static_cast<float>(zoom)),
            fz_device_rgb(ctx), 0);
    }
    fz_always(ctx) { fz_drop_page(ctx, page); }
    fz_catch(ctx) {
        failure.set(fz_caught_message(ctx));
        return nullptr;
    }
    return pixmap;
}

// Copies the pixels, so the image stays valid after the pixmap is dropped. A null image reports
// failure.
QImage to_image(fz_context* ctx, const fz_pixmap* pixmap) {
    const int width = fz_pixmap_width(ctx, pixmap);
    const int height = fz_pixmap_height(ctx, pixmap);
    const int stride = fz_pixmap_stride(ctx, pixmap);
    const unsigned char* samples = fz_pixmap_samples(ctx, pixmap);
    // The copy loop reads three bytes per pixel, so another component count would misread the
    // samples.
    if (fz_pixmap_components(ctx, pixmap) != 3 || width <= 0 || height <= 0) return {};
    // RGB32 is what decoding an RGB PNG gives, so callers see the usual format.
    QImage image(width, height, QImage::Format_RGB32);
    if (image.isNull()) return {};
    for (int y = 0; y < height; ++y) {
        // Rows are found through the stride, which may exceed width * 3. The product is widened
        // first because an int could overflow on a large pixmap.
        const unsigned char* src = samples + static_cast<std::ptrdiff_t>(y) * stride;
        auto* dst = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x, src += 3) dst[x] = qRgb(src[0], src[1], src[2]);
    }
    return image;
}

}  // namespace

// Collects page text up to the page and byte limits, and falls back to a picture of the first page
// when there is too little of it. An error on any page read drops the text gathered so far and
// returns an empty result.
ExtractResult read_pdf(const std::string& path, const ConsoleLine& console) {
    const auto fail = [&](const std::string& error) {
        console_line(console, "Błąd PDF: " + error);
        return ExtractResult{};
    };
    ContextPtr ctx = new_context(console);
    if (!ctx) return fail("nie można utworzyć kontekstu MuPDF");

    Failure failure;
    Document document{ctx.get()};
    int pages = 0;
    if (!open_pdf(ctx.get(), path.c_str(), document, pages, failure)) return fail(failure.message);

    if (pages > MAX_PDF_PAGES)
        console_line(console, "[DATA AGENT] PDF deklaruje " + std::to_string(pages) +
                                  " stron; odczytano tylko pierwsze " +
                                  std::to_string(MAX_PDF_PAGES) + ".");
    const int pages_read = std::min(pages, MAX_PDF_PAGES);
    std::string text;
    for (int number = 0; number < pages_read; ++number) {
        // Checked before loading, so number equals the count of pages already read. The last page
        // read can still overshoot the limit; the cut after the loop handles that.
        if (text.size() >= MAX_PDF_TEXT_BYTES) {
            console_line(console, "[DATA AGENT] Tekst PDF przekracza " +
                                      std::to_string(MAX_PDF_TEXT_BYTES / (1024 * 1024)) +
                                      " MB; odczytano " + std::to_string(number) + " z " +
                                      std::to_string(pages) + " stron.");
            break;
        }
        fz_stext_page* stext = load_page_text(ctx.get(), document.doc, number, failure);
        if (!stext) return fail(failure.message);
        std::string page;
        // stext is a C object without a destructor, so an exception such as bad_alloc has to
        // release it by hand.
        try {
            page = page_text(stext);
        } catch (...) {
            fz_drop_stext_page(ctx.get(), stext);
            throw;
        }
        fz_drop_stext_page(ctx.get(), stext);
        if (!page.empty()) {
            text += page;
            text.push_back('\n');
        }
    }
    // text[cut] is the first byte to go. If it is a continuation byte, the cut moves back to its
    // lead byte, and the whole character is dropped instead of being split.
    if (text.size() > MAX_PDF_TEXT_BYTES) {
        // Cut on a character boundary.
        std::size_t cut = MAX_PDF_TEXT_BYTES;
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
        text.resize(cut);
    }
    // Must come before counting, since count_code_points relies on valid UTF-8.
    text = drop_invalid_utf8(text);

    ExtractResult result;
    const std::string_view trimmed = py_strip_view(text);
    // The threshold counts characters, not bytes, so accented letters weigh the same as ASCII. The
    // pages check protects the renderer, which loads page 0. Any short text found is given up in
    // favour of the image.
    if (count_code_points(trimmed) < MIN_PDF_TEXT_CHARS && pages > 0) {
        fz_pixmap* pixmap = render_first_page(ctx.get(), document.doc, failure);
        if (!pixmap) return fail(failure.message);
        QImage image;
        try {
            image = to_image(ctx.get(), pixmap);
        } catch (...) {
            fz_drop_pixmap(ctx.get(), pixmap);
            throw;
        }
        fz_drop_pixmap(ctx.get(), pixmap);
        if (image.isNull()) return fail("nie można utworzyć obrazu strony");
        console_line(console, "[DATA AGENT] Wykryto skan PDF. Zwracam jako obraz.");
        result.kind = ExtractKind::Image;
        result.image = std::move(image);
        return result;
    }
    // trimmed is a view into text, so it is copied into the result before text goes away.
    if (!trimmed.empty()) {
        result.kind = ExtractKind::Text;
        result.text = std::string(trimmed);
    }
    return result;
}

}  // namespace kelvora::extraction::detail
