// PDF text and scan rendering with MuPDF.
//
// MuPDF reports errors by longjmp, which skips C++ destructors. Every fz_try below therefore
// lives in a small helper that touches only MuPDF's C objects; C++ strings and images are
// built outside them.
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "ai/extraction/internal.h"
#include "ai/extraction/text_utils.h"

namespace kelvora::extraction::detail {

namespace {

constexpr std::size_t ERROR_CAP = 512;

// Carries an error text out of a MuPDF catch block. The fixed array needs no destructor and no
// allocation, so a longjmp may pass over it. strncpy adds no terminator when the text fills the
// space, hence the explicit zero at the end.
struct Failure {
    char message[ERROR_CAP] = {};
    void set(const char* text) noexcept {
        std::strncpy(message, text ? text : "", ERROR_CAP - 1);
        message[ERROR_CAP - 1] = '\0';
    }
};

// MuPDF calls this from C code, which a C++ exception must not cross. Building the string can
// itself throw, so the concatenation sits inside the try as well.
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

// Process-wide defaults, atomic because several threads may read documents while another changes
// the limits. Each Budget copies them when it is built, so a change affects only documents started
// later.
std::atomic<std::size_t> budget_memory{PdfBudget{}.memory_bytes};
std::atomic<long long> budget_ms{PdfBudget{}.time.count()};
std::atomic<std::size_t> budget_text{PdfBudget{}.text_bytes};

// One document's allowance. MuPDF's allocations all pass through it, so the clock is read
// there as well: past the deadline the cookie tells the interpreter to stop and allocations
// fail, which unwinds whatever MuPDF is doing.
struct Budget {
    std::size_t limit = budget_memory.load();
    // Must stay declared before deadline, whose initializer uses it: members are initialized in
    // declaration order. The clock starts when the Budget is built, before the MuPDF context
    // exists.
    std::chrono::milliseconds time{budget_ms.load()};
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::now() + time;
    std::size_t text_limit = budget_text.load();
    std::size_t used = 0;
    fz_cookie cookie{};
    bool out_of_memory = false;
    bool out_of_time = false;

    // Expiry is sticky: once out_of_time is set it stays set, and every later call raises the
    // abort flag again even if someone has cleared the cookie in between.
    bool expired() noexcept {
        if (!out_of_time && std::chrono::steady_clock::now() >= deadline) out_of_time = true;
        if (out_of_time) cookie.abort = 1;
        return out_of_time;
    }
    bool allows(std::size_t more) noexcept {
        if (expired()) return false;
        // Written as a subtraction so that a huge request cannot wrap around. It relies on used
        // never exceeding limit, which holds because each growth is checked here first. With a
        // limit of 100 and 90 used, a request for 20 is refused because only 10 are left.
        if (more > limit - used) {
            out_of_memory = true;
            return false;
        }
        return true;
    }
};

// Each block carries its size in front, so a free can be counted.
constexpr std::size_t BLOCK_HEADER = 16;

// The caller gets the address just past the header, and free and realloc step back by the same
// amount to find the size. Only the requested bytes are counted, not the header. A null return is
// how MuPDF learns that the allocation failed.
void* budget_malloc(void* user, size_t size) {
    auto* budget = static_cast<Budget*>(user);
    if (!budget->allows(size)) return nullptr;
    auto* block = static_cast<unsigned char*>(std::malloc(size + BLOCK_HEADER));
    if (!block) return nullptr;
    std::memcpy(block, &size, sizeof size);
    budget->used += size;
    return block + BLOCK_HEADER;
}

void budget_free(void* user, void* ptr) {
    if (!ptr) return;
    auto* budget = static_cast<Budget*>(user);
    unsigned char* block = static_cast<unsigned char*>(ptr) - BLOCK_HEADER;
    std::size_t size = 0;
    std::memcpy(&size, block, sizeof size);
    budget->used -= size;
    std::free(block);
}

// Only growth asks the budget, so shrinking still works after the deadline. Going from 100 to 160
// bytes asks for 60 and raises used by 60. On a refusal or a failed std::realloc the old block,
// its recorded size and the count stay as they were, as realloc callers expect.
void* budget_realloc(void* user, void* old, size_t size) {
    if (!old) return budget_malloc(user, size);
    if (size == 0) {
        budget_free(user, old);
        return nullptr;
    }
    auto* budget = static_cast<Budget*>(user);
    unsigned char* block = static_cast<unsigned char*>(old) - BLOCK_HEADER;
    std::size_t was = 0;
    std::memcpy(&was, block, sizeof was);
    if (size > was && !budget->allows(size - was)) return nullptr;
    auto* moved = static_cast<unsigned char*>(std::realloc(block, size + BLOCK_HEADER));
    if (!moved) return nullptr;
    // std::realloc has carried the old header along, so the size in it must be replaced; otherwise
    // the later free would subtract the wrong amount.
    std::memcpy(moved, &size, sizeof size);
    budget->used = budget->used - was + size;
    return moved + BLOCK_HEADER;
}

struct ContextDeleter {
    void operator()(fz_context* ctx) const noexcept {
        // Flushing reports warnings that MuPDF is still holding back. It calls the warning
        // callback, so the console given to new_context must still be alive when the context is
        // destroyed.
        fz_flush_warnings(ctx);
        fz_drop_context(ctx);
    }
};
using ContextPtr = std::unique_ptr<fz_context, ContextDeleter>;

// A context of our own per call: MuPDF contexts must not be shared between threads. `budget`
// and `allocator` must outlive it.
ContextPtr new_context(const ConsoleLine& console, Budget& budget, fz_alloc_context& allocator) {
    // Filled in before the context is created, because the context's own memory already comes from
    // it. The null lock table in the next call is enough while a context stays on one thread.
    allocator = {&budget, budget_malloc, budget_realloc, budget_free};
    ContextPtr ctx(fz_new_context(&allocator, nullptr, FZ_STORE_DEFAULT));
    if (ctx) {
        fz_set_error_callback(ctx.get(), on_mupdf_error, const_cast<ConsoleLine*>(&console));
        fz_set_warning_callback(ctx.get(), on_mupdf_warning, const_cast<ConsoleLine*>(&console));
    }
    return ctx;
}

// Passes text to the structured-text device and counts it: a page that shows one form 2^20
// times holds more text than any document, and stopping only between pages came too late.
// Paths are only a moment to look at the clock.
struct TextGuard {
    // Must stay the first member: MuPDF sees only an fz_device pointer, and the handlers cast it
    // back to TextGuard. The target is borrowed, so whoever created both devices drops both.
    fz_device super;
    fz_device* target;
    Budget* budget;
    std::size_t chars;  // characters the document has shown so far
    bool full;
};

// Returns whether the caller should forward the text. With a limit of 100 and 90 characters so
// far, a text of 20 makes 110: it sets full but is still forwarded, and each later one is turned
// away. After the deadline nothing is forwarded.
bool take_text(fz_context* ctx, fz_device* dev, const fz_text* text) {
    auto* guard = reinterpret_cast<TextGuard*>(dev);
    if (guard->full || guard->budget->expired()) return false;
    std::size_t n = 0;
    for (const fz_text_span* span = text->head; span; span = span->next)
        n += static_cast<std::size_t>(std::max(span->len, 0));
    guard->chars += n;
    if (guard->chars > guard->budget->text_limit) {
        // This text still goes in; the interpreter stops at its next operator.
        guard->full = true;
        guard->budget->cookie.abort = 1;
    }
    (void)ctx;
    return true;
}

// This and the four text handlers below follow one pattern: count first, then pass the unchanged
// arguments to the target. A kind of text left without a handler would neither be counted nor
// reach the extracted page.
void guard_fill_text(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm,
                     fz_colorspace* cs, const float* color, float alpha, fz_color_params params) {
    if (take_text(ctx, dev, text))
        fz_fill_text(ctx, reinterpret_cast<TextGuard*>(dev)->target, text, ctm, cs, color, alpha,
                     params);
}
void guard_stroke_text(fz_context* ctx, fz_device* dev, const fz_text* text,
                       const fz_stroke_state* stroke, fz_matrix ctm, fz_colorspace* cs,
                       const float* color, float alpha, fz_color_params params) {
    if (take_text(ctx, dev, text))
        fz_stroke_text(ctx, reinterpret_cast<TextGuard*>(dev)->target, text, stroke, ctm, cs, color,
                       alpha, params);
}
void guard_clip_text(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm,
                     fz_rect scissor) {
    if (take_text(ctx, dev, text))
        fz_clip_text(ctx, reinterpret_cast<TextGuard*>(dev)->target, text, ctm, scissor);
}
void guard_clip_stroke_text(fz_context* ctx, fz_device* dev, const fz_text* text,
                            const fz_stroke_state* stroke, fz_matrix ctm, fz_rect scissor) {
    if (take_text(ctx, dev, text))
        fz_clip_stroke_text(ctx, reinterpret_cast<TextGuard*>(dev)->target, text, stroke, ctm,
                            scissor);
}
void guard_ignore_text(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm) {
    if (take_text(ctx, dev, text))
        fz_ignore_text(ctx, reinterpret_cast<TextGuard*>(dev)->target, text, ctm);
}
void guard_fill_path(fz_context*, fz_device* dev, const fz_path*, int, fz_matrix, fz_colorspace*,
                     const float*, float, fz_color_params) {
    (void)reinterpret_cast<TextGuard*>(dev)->budget->expired();
}
void guard_stroke_path(fz_context*, fz_device* dev, const fz_path*, const fz_stroke_state*,
                       fz_matrix, fz_colorspace*, const float*, float, fz_color_params) {
    (void)reinterpret_cast<TextGuard*>(dev)->budget->expired();
}

// Wraps target for one page. The count starts from the characters of earlier pages, so the limit
// applies to the whole document. May throw through fz_throw, so it has to be called inside an
// fz_try.
fz_device* new_text_guard(fz_context* ctx, fz_device* target, Budget& budget, std::size_t chars) {
    auto* guard = reinterpret_cast<TextGuard*>(fz_new_device_of_size(ctx, sizeof(TextGuard)));
    // The interpreter consults the hints of the device it is given, so the target's are copied to
    // keep their effect. MuPDF skips device calls that have no handler, so images and shadings do
    // not reach the target, and the path handlers do not forward either.
    guard->super.hints = target->hints;
    guard->super.fill_text = guard_fill_text;
    guard->super.stroke_text = guard_stroke_text;
    guard->super.clip_text = guard_clip_text;
    guard->super.clip_stroke_text = guard_clip_stroke_text;
    guard->super.ignore_text = guard_ignore_text;
    guard->super.fill_path = guard_fill_path;
    guard->super.stroke_path = guard_stroke_path;
    guard->target = target;
    guard->budget = &budget;
    guard->chars = chars;
    guard->full = false;
    return &guard->super;
}

// Owns the document but only borrows the context, so it must be destroyed before the context is.
// Dropping a null document does nothing, which covers a failed open.
struct Document {
    fz_context* ctx;
    fz_document* doc = nullptr;
    ~Document() { fz_drop_document(ctx, doc); }
};

bool open_pdf(fz_context* ctx, const char* path, Document& out, int& pages, Failure& failure) {
    // Volatile because these are changed inside fz_try and read after a possible longjmp; without
    // it their values there would be indeterminate. The other helpers with fz_try do the same.
    fz_stream* volatile stream = nullptr;
    pdf_document* volatile pdf = nullptr;
    fz_try(ctx) {
        stream = fz_open_file(ctx, path);
        // Opened as PDF whatever the bytes say: the extension already chose the format.
        pdf = pdf_open_document_with_stream(ctx, stream);
        fz_document* doc = &pdf->super;
        // Many encrypted PDFs open with an empty user password, so that one is tried before the
        // document is refused as protected.
        if (fz_needs_password(ctx, doc) && !fz_authenticate_password(ctx, doc, ""))
            fz_throw(ctx, FZ_ERROR_GENERIC, "dokument chroniony hasłem");
        pages = fz_count_pages(ctx, doc);
        // Ownership moves to out only after the page count has succeeded. Clearing pdf then keeps
        // the cleanup below from dropping it; if anything earlier throws, pdf is still set and is
        // dropped there.
        out.doc = doc;
        pdf = nullptr;
    }
    fz_always(ctx) {
        // Dropped on success too, since the opened document holds its own reference to the stream.
        fz_drop_stream(ctx, stream);
        if (pdf) fz_drop_document(ctx, &pdf->super);
    }
    fz_catch(ctx) {
        failure.set(fz_caught_message(ctx));
        return false;
    }
    return true;
}

// The caller owns page and must drop it with fz_drop_stext_page. It is a raw pointer on purpose,
// as the struct is filled in a function that longjmp may cross.
struct PageText {
    fz_stext_page* page = nullptr;
    std::size_t chars = 0;  // the document's characters counted so far
    bool full = false;      // the text limit was reached on this page
};

// The page's text; on a failure `page` stays null. A page stopped at the text limit keeps what
// it had.
PageText load_page_text(fz_context* ctx, fz_document* doc, int number, Budget& budget,
                        std::size_t chars, Failure& failure) {
    // The guard sits between the interpreter and the text collector, so the content of the page
    // flows from fz_run_page through the guard into text.
    fz_page* volatile page = nullptr;
    fz_stext_page* volatile text = nullptr;
    fz_device* volatile collector = nullptr;
    fz_device* volatile guard = nullptr;
    PageText out;
    out.chars = chars;
    fz_try(ctx) {
        page = fz_load_page(ctx, doc, number);
        text = fz_new_stext_page(ctx, fz_bound_page(ctx, page));
        fz_stext_options options{};
        collector = fz_new_stext_device(ctx, text, &options);
        guard = new_text_guard(ctx, collector, budget, chars);
        fz_run_page(ctx, page, guard, fz_identity, &budget.cookie);
        // The guard is closed before the collector it feeds. Closing the collector lets it finish
        // its page, and the drops in the cleanup run whether or not this point was reached.
        fz_close_device(ctx, guard);
        fz_close_device(ctx, collector);
    }
    fz_always(ctx) {
        // The counters live in the guard, so they are copied before it is dropped. If the failure
        // came before the guard existed, out.chars keeps the count passed in.
        if (guard) {
            const auto* g = reinterpret_cast<const TextGuard*>(guard);
            out.chars = g->chars;
            out.full = g->full;
        }
        fz_drop_device(ctx, guard);
        fz_drop_device(ctx, collector);
        fz_drop_page(ctx, page);
    }
    fz_catch(ctx) {
        // An error that follows reaching the text limit is tolerated and the text gathered so far
        // is kept. Running out of time is not, even if the limit was reached as well.
        if (!out.full || budget.out_of_time) {
            failure.set(fz_caught_message(ctx));
            fz_drop_stext_page(ctx, text);
            out.page = nullptr;
            return out;
        }
    }
    // An abort through the cookie can end the run without an error, so a timeout is checked here
    // too. The failure message may be empty then; read_pdf takes its wording from the budget flags
    // instead.
    if (budget.out_of_time) {
        fz_drop_stext_page(ctx, text);
        return out;
    }
    out.page = text;
    return out;
}

// Lines end with a line break and blocks are set apart by an empty line, as mutool prints them.
std::string page_text(const fz_stext_page* page) {
    std::string out;
    for (const fz_stext_block* block = page->first_block; block; block = block->next) {
        if (block->type != FZ_STEXT_BLOCK_TEXT) continue;
        for (const fz_stext_line* line = block->u.t.first_line; line; line = line->next) {
            for (const fz_stext_char* ch = line->first_char; ch; ch = ch->next)
                if (ch->c > 0) append_code_point(out, static_cast<char32_t>(ch->c));
            out.push_back('\n');
        }
        // A block with lines A and B followed by a block C gives "A\nB\n\nC\n\n"; the loop at the
        // end then strips the trailing breaks.
        out.push_back('\n');
    }
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

// The first page at 200 dpi, or less where the page is absurdly large: within MAX_SCAN_PIXELS
// and MAX_SCAN_SIDE, keeping the shape.
fz_pixmap* render_first_page(fz_context* ctx, fz_document* doc, Budget& budget, Failure& failure) {
    fz_page* volatile page = nullptr;
    fz_pixmap* volatile pixmap = nullptr;
    fz_device* volatile device = nullptr;
    fz_try(ctx) {
        page = fz_load_page(ctx, doc, 0);
        const fz_rect bounds = fz_bound_page(ctx, page);
        double zoom = SCAN_RENDER_DPI / 72.0;
        const double points_wide = static_cast<double>(bounds.x1) - bounds.x0;
        const double points_high = static_cast<double>(bounds.y1) - bounds.y0;
        const double width = points_wide * zoom;
        const double height = points_high * zoom;
        // Also guards the divisions further down: a side of at least one pixel cannot be zero
        // points wide or high. NaN and infinite bounds are refused here as well.
        if (!std::isfinite(width) || !std::isfinite(height) || width < 1.0 || height < 1.0)
            fz_throw(ctx, FZ_ERROR_GENERIC, "nieprawidłowy rozmiar strony");
        const double pixels = width * height;
        // Scaling both sides by the square root of the ratio scales the area by the ratio. A page
        // of 7200 x 7200 points would be 20000 x 20000, or 400 million pixels; the factor of about
        // 0.316 brings it to roughly 6318 a side, just under 40 million. The 0.999 leaves room for
        // rounding to whole pixels.
        if (pixels > static_cast<double>(MAX_SCAN_PIXELS))
            zoom *= std::sqrt(static_cast<double>(MAX_SCAN_PIXELS) / pixels) * 0.999;
        // A long thin page can pass the pixel limit and still be too long. At 36 x 72000 points it
        // would be 100 x 200000 pixels, so zoom drops from 2.78 to 0.2775 and the result is about
        // 10 x 19980.
        zoom = std::min(
            {zoom, MAX_SCAN_SIDE * 0.999 / points_wide, MAX_SCAN_SIDE * 0.999 / points_high});
        const fz_matrix ctm = fz_scale(static_cast<float>(zoom), static_cast<float>(zoom));
        fz_irect box = fz_round_rect(fz_transform_rect(bounds, ctm));
        // A side that rounds to nothing still gets one pixel.
        box.x1 = std::max(box.x1, box.x0 + 1);
        box.y1 = std::max(box.y1, box.y0 + 1);
        // RGB without alpha gives the three components per pixel that to_image insists on.
        pixmap = fz_new_pixmap_with_bbox(ctx, fz_device_rgb(ctx), box, nullptr, 0);
        // A page paints only its own marks, so the paper is made white first.
        fz_clear_pixmap_with_value(ctx, pixmap, 0xFF);
        // The scale is given to the device, which is why the run below uses the identity matrix;
        // passing it in both places would scale the page twice.
        device = fz_new_draw_device(ctx, ctm, pixmap);
        fz_run_page(ctx, page, device, fz_identity, &budget.cookie);
        fz_close_device(ctx, device);
        // An aborted run may return normally with a half-drawn page. Throwing here turns that into
        // a failure, so the incomplete image is dropped.
        if (budget.expired()) fz_throw(ctx, FZ_ERROR_GENERIC, "przekroczono limit czasu");
    }
    fz_always(ctx) {
        fz_drop_device(ctx, device);
        fz_drop_page(ctx, page);
    }
    fz_catch(ctx) {
        fz_drop_pixmap(ctx, pixmap);
        failure.set(fz_caught_message(ctx));
        return nullptr;
    }
    return pixmap;
}

std::uint32_t be32(const unsigned char* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           p[3];
}

// Width x height x components from the SIZ marker of a JPEG 2000 codestream, bare or in a JP2
// file's codestream box; nullopt when the head holds none (the decoder refuses such data too).
std::optional<double> jpx_samples(const unsigned char* p, std::size_t n) {
    // Needs the two markers (4 bytes) and the 38 bytes after them, because the component count
    // read below ends at siz[37].
    const auto starts_codestream = [&](std::size_t at) {
        return at + 4 + 38 <= n && p[at] == 0xFF && p[at + 1] == 0x4F && p[at + 2] == 0xFF &&
               p[at + 3] == 0x51;
    };
    std::size_t at = 0;
    if (!starts_codestream(0)) {
        std::optional<std::size_t> found;
        // Walks the boxes of a JP2 file: a 4-byte length, a 4-byte type, then the content. Length
        // 1 means that a 64-bit length follows and the header is 16 bytes; length 0 means that the
        // box runs to the end.
        for (std::size_t pos = 0; pos + 8 <= n;) {
            std::uint64_t length = be32(p + pos);
            std::size_t head = 8;
            if (length == 1) {
                if (pos + 16 > n) break;
                length = (std::uint64_t{be32(p + pos + 8)} << 32) | be32(p + pos + 12);
                head = 16;
            } else if (length == 0) {
                length = n - pos;
            }
            // Tested before the length check because only the head of the image is at hand, and
            // the codestream box usually extends past it.
            if (std::memcmp(p + pos + 4, "jp2c", 4) == 0) {
                found = pos + head;
                break;
            }
            // A length shorter than its own header would stall the loop or step into the header,
            // and one past the end leaves nothing more to look at.
            if (length < head || length > n - pos) break;
            pos += static_cast<std::size_t>(length);
        }
        if (!found) return std::nullopt;
        at = *found;
    }
    if (!starts_codestream(at)) return std::nullopt;
    const unsigned char* siz = p + at + 4;  // at Lsiz
    // The size minus the image offset on each axis. Doubles keep the product from overflowing and
    // allow a negative difference, which is clamped to zero below. An image of 10000 x 5000 with 3
    // components gives 150 million samples, over the limit of 120 million.
    const double width = static_cast<double>(be32(siz + 4)) - be32(siz + 12);
    const double height = static_cast<double>(be32(siz + 8)) - be32(siz + 16);
    const double components = (siz[36] << 8) | siz[37];
    return std::max(width, 0.0) * std::max(height, 0.0) * components;
}

// The first bytes of object `num` when it is a JPEG 2000 image (earlier filters such as Flate
// undone, the JPEG 2000 data as it is); 0 for anything else.
std::size_t jpx_head(fz_context* ctx, pdf_document* pdf, int num, unsigned char* head,
                     std::size_t cap) {
    fz_stream* volatile stream = nullptr;
    pdf_obj* volatile obj = nullptr;
    volatile std::size_t got = 0;
    fz_try(ctx) {
        if (pdf_obj_num_is_stream(ctx, pdf, num)) obj = pdf_load_object(ctx, pdf, num);
        if (obj && pdf_name_eq(ctx, pdf_dict_get(ctx, obj, PDF_NAME(Subtype)), PDF_NAME(Image))) {
            pdf_obj* filter = pdf_dict_get(ctx, obj, PDF_NAME(Filter));
            // Filter may be a single name or an array of names; the loop covers the array, whose
            // length is 0 for anything else.
            bool jpx = pdf_name_eq(ctx, filter, PDF_NAME(JPXDecode));
            for (int i = 0; !jpx && i < pdf_array_len(ctx, filter); ++i)
                jpx = pdf_name_eq(ctx, pdf_array_get(ctx, filter, i), PDF_NAME(JPXDecode));
            if (jpx) {
                stream = pdf_open_stream_number(ctx, pdf, num);
                got = fz_read(ctx, stream, head, cap);
            }
        }
    }
    fz_always(ctx) {
        fz_drop_stream(ctx, stream);
        pdf_drop_obj(ctx, obj);
    }
    // An object that cannot be loaded counts as no JPEG 2000 image, so the walk in oversized_jpx
    // goes on with the next number.
    fz_catch(ctx) { return 0; }
    return got;
}

// OpenJPEG allocates outside MuPDF's allocator, so the budget cannot stop it: every JPEG 2000
// image of the document is measured from its header before anything is drawn. Returns the
// size of the first one over the limit.
std::optional<double> oversized_jpx(fz_context* ctx, fz_document* doc) {
    pdf_document* pdf = pdf_document_from_fz_document(ctx, doc);
    if (!pdf) return std::nullopt;
    volatile int objects = 0;
    fz_try(ctx) { objects = pdf_xref_len(ctx, pdf); }
    fz_catch(ctx) { return std::nullopt; }
    constexpr std::size_t HEAD = 64 * 1024;
    // Allocated after the only fz_try in this function; jpx_head catches its own errors, so no
    // longjmp passes over this owner. One buffer serves all objects.
    std::unique_ptr<unsigned char[]> head(new unsigned char[HEAD]);
    // Object 0 is the head of the PDF's free list and holds no content.
    for (int num = 1; num < objects; ++num) {
        const std::size_t got = jpx_head(ctx, pdf, num, head.get(), HEAD);
        const bool jpx = got > 0;
        if (!jpx) continue;
        const std::optional<double> samples = jpx_samples(head.get(), got);
        if (samples && *samples > MAX_JPX_SAMPLES) return samples;
    }
    return std::nullopt;
}

QImage to_image(fz_context* ctx, const fz_pixmap* pixmap) {
    const int width = fz_pixmap_width(ctx, pixmap);
    const int height = fz_pixmap_height(ctx, pixmap);
    const int stride = fz_pixmap_stride(ctx, pixmap);
    const unsigned char* samples = fz_pixmap_samples(ctx, pixmap);
    if (fz_pixmap_components(ctx, pixmap) != 3 || width <= 0 || height <= 0) return {};
    // RGB32 is what decoding an RGB PNG gives, so callers see the usual format.
    QImage image(width, height, QImage::Format_RGB32);
    if (image.isNull()) return {};
    // Rows are addressed through the stride on the source side and scanLine on the other, because
    // the two images may pad their rows differently.
    for (int y = 0; y < height; ++y) {
        const unsigned char* src = samples + static_cast<std::ptrdiff_t>(y) * stride;
        auto* dst = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x, src += 3) dst[x] = qRgb(src[0], src[1], src[2]);
    }
    return image;
}

}  // namespace

// Collects the text page by page and falls back to an image of the first page when there is too
// little of it. Budget, allocator, context and document must stay declared in this order: they are
// destroyed in reverse, and each one uses those before it until its end.
ExtractResult read_pdf(const std::string& path, const ConsoleLine& console) {
    Budget budget;
    // The budget flags take precedence over the message, since a refused allocation or an abort
    // reaches us as some unrelated MuPDF error. Only those two cases fill refusal; other failures
    // just print a line. Time is tested before memory.
    const auto fail = [&](const std::string& error) {
        ExtractResult result;
        std::string reason;
        if (budget.out_of_time) {
            reason = "odczyt trwał dłużej niż " + std::to_string(budget.time.count() / 1000) + " s";
        } else if (budget.out_of_memory) {
            reason = "potrzebował więcej niż " + std::to_string(budget.limit >> 20) + " MB pamięci";
        }
        if (reason.empty()) {
            console_line(console, "Błąd PDF: " + error);
        } else {
            console_line(console,
                         "Błąd PDF: dokument jest zbyt duży lub zbyt złożony (" + reason + ")");
            result.refusal =
                "Dokument PDF jest zbyt duży lub zbyt złożony, aby go odczytać (" + reason + ").";
        }
        return result;
    };
    fz_alloc_context allocator{};
    ContextPtr ctx = new_context(console, budget, allocator);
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
    // Used only in the console lines: the default of 8 MiB reads "8 MB", and a limit lowered to
    // 4096 bytes reads "4 kB".
    const std::string text_limit_words =
        budget.text_limit >= 1024 * 1024 ? std::to_string(budget.text_limit / (1024 * 1024)) + " MB"
                                         : std::to_string(budget.text_limit / 1024) + " kB";
    std::string text;
    std::size_t chars = 0;
    for (int number = 0; number < pages_read; ++number) {
        // Both measures are needed because text.size() counts bytes and chars counts characters.
        // With a limit of 100, sixty two-byte letters are over it in bytes but not in characters.
        if (text.size() >= budget.text_limit || chars > budget.text_limit) {
            console_line(console, "[DATA AGENT] Tekst PDF przekracza " + text_limit_words +
                                      "; odczytano " + std::to_string(number) + " z " +
                                      std::to_string(pages) + " stron.");
            break;
        }
        const PageText loaded =
            load_page_text(ctx.get(), document.doc, number, budget, chars, failure);
        // One page that cannot be read fails the whole document; the text of earlier pages is not
        // returned.
        if (!loaded.page) return fail(failure.message);
        chars = loaded.chars;
        std::string page;
        // The page is a plain C object with no destructor, so it has to be dropped by hand before
        // an exception such as bad_alloc travels on.
        try {
            page = page_text(loaded.page);
        } catch (...) {
            fz_drop_stext_page(ctx.get(), loaded.page);
            throw;
        }
        fz_drop_stext_page(ctx.get(), loaded.page);
        if (!page.empty()) {
            text += page;
            text.push_back('\n');
        }
        // The check at the top of the loop reports a limit reached on an earlier page, but after
        // the last page there is no next round. With 5 pages and the limit hit on the fifth, this
        // prints 5 of 5.
        if (loaded.full && number + 1 >= pages_read) {
            console_line(console, "[DATA AGENT] Tekst PDF przekracza " + text_limit_words +
                                      "; odczytano " + std::to_string(number + 1) + " z " +
                                      std::to_string(pages) + " stron.");
        }
    }
    if (text.size() > budget.text_limit) {
        // Cut on a character boundary.
        std::size_t cut = budget.text_limit;
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
        // text[cut] is the first byte removed. If a two-byte letter occupies positions 99 and 100
        // and the limit is 100, the loop steps back to 99 and the whole letter goes.
        text.resize(cut);
    }
    text = drop_invalid_utf8(text);

    ExtractResult result;
    const std::string_view trimmed = py_strip_view(text);
    // Counts characters, not bytes, so accented text is not favoured. A document with 49 is
    // returned as an image and its text is discarded. One without pages has nothing to render and
    // falls through to the empty result.
    if (count_code_points(trimmed) < MIN_PDF_TEXT_CHARS && pages > 0) {
        // Has to come before the rendering, which is where the images would be decoded. The
        // refusal is built here rather than through fail because no budget flag is set for this
        // case.
        if (const auto samples = oversized_jpx(ctx.get(), document.doc)) {
            const std::string reason = "obraz JPEG 2000 ma " +
                                       std::to_string(static_cast<long long>(*samples / 1e6)) +
                                       " mln próbek";
            console_line(console,
                         "Błąd PDF: dokument jest zbyt duży lub zbyt złożony (" + reason + ")");
            result.refusal =
                "Dokument PDF jest zbyt duży lub zbyt złożony, aby go odczytać (" + reason + ").";
            return result;
        }
        // A text limit reached on blanks stopped the interpreter; the rendering starts afresh.
        budget.cookie.abort = budget.out_of_time ? 1 : 0;
        fz_pixmap* pixmap = render_first_page(ctx.get(), document.doc, budget, failure);
        if (!pixmap) return fail(failure.message);
        QImage image;
        // The same hand cleanup as for the page text: the pixmap is a C object and building the
        // QImage may throw.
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
    if (!trimmed.empty()) {
        result.kind = ExtractKind::Text;
        // trimmed is only a view into text, so the result needs its own copy.
        result.text = std::string(trimmed);
    }
    return result;
}

}  // namespace kelvora::extraction::detail

namespace kelvora::extraction {

PdfBudget pdf_budget() {
    return {detail::budget_memory.load(), std::chrono::milliseconds(detail::budget_ms.load()),
            detail::budget_text.load()};
}

// Documents already being read keep the limits they copied at their start.
void set_pdf_budget(PdfBudget budget) {
    detail::budget_memory = budget.memory_bytes;
    detail::budget_ms = budget.time.count();
    detail::budget_text = budget.text_bytes;
}

}  // namespace kelvora::extraction
