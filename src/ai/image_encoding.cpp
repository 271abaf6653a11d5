/*
 * Turns images into JPEG bytes and those into base64 text, singly or as a batch. A format switch
 * first picks a pixel layout that libjpeg can read, converting where none fits, and a C-style
 * helper compresses the rows into memory. Failures come out as AiError. The batch call spreads the
 * images over several threads, keeps the results in input order, and reports a failure after all
 * threads have finished.
 */
#include "ai/image_encoding.h"

#include <algorithm>
#include <atomic>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <system_error>
#include <thread>
// clang-format off
#include <jpeglib.h>
// clang-format on

#include "ai/ai_error.h"

namespace kelvora::ai {
namespace {

// pub must stay the first member: libjpeg hands back a pointer to it, which on_jpeg_error casts to
// the whole structure to reach jump.
struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

// libjpeg does not expect error_exit to return, and its default version ends the process. The jump
// lands at the setjmp in compress instead.
void on_jpeg_error(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
}
// Silences warnings, which libjpeg would otherwise print to stderr.
void on_jpeg_message(j_common_ptr) {}

// Plain C state only between setjmp and longjmp: nothing here has a destructor.
bool compress(const unsigned char* pixels, int width, int height, int stride, int components,
              J_COLOR_SPACE space, unsigned char** out, unsigned long* out_size) {
    jpeg_compress_struct cinfo;
    ErrorManager err;
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = on_jpeg_error;
    err.pub.output_message = on_jpeg_message;
    // Has to come before the first libjpeg call that can fail, because on_jpeg_error jumps to this
    // point. The second return, with value 1, takes the error path.
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, out, out_size);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = components;
    cinfo.in_color_space = space;
    // Relies on in_color_space being set already, since the colour space of the output is chosen
    // from it: grey input gives a one-component JPEG.
    jpeg_set_defaults(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        // QImage pads its rows to four bytes, so an RGB888 row of 5 pixels holds 15 bytes but has
        // a stride of 16. The cast only satisfies libjpeg's type; compression reads the row
        // without changing it.
        JSAMPROW row = const_cast<JSAMPROW>(pixels + static_cast<size_t>(cinfo.next_scanline) *
                                                         static_cast<size_t>(stride));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

}  // namespace

// Throws AiError for an empty image, one beyond libjpeg's size limit, or a failed conversion or
// compression. The caller's image is not modified.
std::string encode_image_to_jpeg(const QImage& image) {
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        throw AiError("Nie można zakodować pustego obrazu.");
    if (image.width() > JPEG_MAX_DIMENSION || image.height() > JPEG_MAX_DIMENSION)
        throw AiError("Obraz jest zbyt duży do zakodowania jako JPEG.");

    // Alpha is dropped (not composed over a background), palettes are expanded to RGB.
    QImage img;
    // These two must describe the layout of img in each case below; the defaults fit RGB888.
    J_COLOR_SPACE space = JCS_RGB;
    int components = 3;
    switch (image.format()) {
        case QImage::Format_RGB888:
            img = image;
            break;
        case QImage::Format_RGBA8888:
        case QImage::Format_RGBX8888:
            img = image;
            // The fourth byte is skipped as padding, which is how alpha gets dropped without a
            // conversion.
            space = JCS_EXT_RGBX;
            components = 4;
            break;
        case QImage::Format_Grayscale8:
            img = image;
            space = JCS_GRAYSCALE;
            components = 1;
            break;
        case QImage::Format_Mono:
        case QImage::Format_MonoLSB:
            // Only a black-and-white (grey) table may become grey; a coloured one is a palette.
            if (image.allGray()) {
                img = image.convertToFormat(QImage::Format_Grayscale8);
                space = JCS_GRAYSCALE;
                components = 1;
            } else {
                img = image.convertToFormat(QImage::Format_RGB888);
            }
            break;
        case QImage::Format_ARGB32:
        case QImage::Format_RGB32:
        case QImage::Format_ARGB32_Premultiplied:
            // Premultiplied colours are scaled by alpha: full red at alpha 128 is stored as 128.
            // Dropping alpha without this conversion would darken translucent pixels.
            img = image.format() == QImage::Format_ARGB32_Premultiplied
                      ? image.convertToFormat(QImage::Format_ARGB32)
                      : image;
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
            // A 32-bit pixel 0xAARRGGBB lies in memory as B, G, R, A on a little-endian machine
            // and as A, R, G, B on a big-endian one.
            space = JCS_EXT_BGRX;
#else
            space = JCS_EXT_XRGB;
#endif
            components = 4;
            break;
        default:
            img = image.convertToFormat(QImage::Format_RGB888);
            break;
    }
    if (img.isNull()) throw AiError("Nie można przekształcić obrazu do RGB.");

    // A null pointer makes jpeg_mem_dest allocate the buffer with malloc, so it is released with
    // std::free and not delete.
    unsigned char* out = nullptr;
    unsigned long out_size = 0;
    const bool ok =
        compress(img.constBits(), img.width(), img.height(), static_cast<int>(img.bytesPerLine()),
                 components, space, &out, &out_size);
    std::string bytes;
    if (ok && out) bytes.assign(reinterpret_cast<const char*>(out), out_size);
    std::free(out);
    if (!ok) throw AiError("Błąd kodowania JPEG.");
    return bytes;
}

std::string base64_encode(std::string_view bytes) {
    static constexpr char TABLE[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Each started group of three bytes takes four characters: 4 bytes give (4 + 2) / 3 * 4 = 8.
    out.resize((bytes.size() + 2) / 3 * 4);
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t full = bytes.size() / 3 * 3;
    char* o = out.data();
    for (size_t i = 0; i < full; i += 3) {
        const unsigned v = (unsigned{in[i]} << 16) | (unsigned{in[i + 1]} << 8) | in[i + 2];
        *o++ = TABLE[(v >> 18) & 63];
        *o++ = TABLE[(v >> 12) & 63];
        *o++ = TABLE[(v >> 6) & 63];
        *o++ = TABLE[v & 63];
    }
    const size_t rest = bytes.size() - full;
    if (rest > 0) {
        // The missing bytes count as zero bits and '=' fills the unused places: "M" becomes "TQ=="
        // and "Ma" becomes "TWE=".
        unsigned v = unsigned{in[full]} << 16;
        if (rest == 2) v |= unsigned{in[full + 1]} << 8;
        *o++ = TABLE[(v >> 18) & 63];
        *o++ = TABLE[(v >> 12) & 63];
        *o++ = rest == 2 ? TABLE[(v >> 6) & 63] : '=';
        *o++ = '=';
    }
    return out;
}

std::string encode_image_to_base64(const QImage& image) {
    return base64_encode(encode_image_to_jpeg(image));
}

// Result i belongs to image i, whichever thread encoded it. An empty input starts no helper and
// returns an empty vector.
std::vector<std::string> encode_images_to_base64(const std::vector<QImage>& images) {
    const std::size_t n = images.size();
    std::vector<std::string> out(n);
    std::vector<std::exception_ptr> failures(n);
    std::atomic<std::size_t> next{0};
    // Each image is read only (constBits never detaches), so the shared copies need no lock.
    auto work = [&] {
        // The atomic counter gives each index to one thread, so the slots of out and failures are
        // written without a lock.
        for (std::size_t i = next++; i < n; i = next++) {
            try {
                out[i] = encode_image_to_base64(images[i]);
            } catch (...) {
                // An exception leaving a thread function would end the program, so it is stored
                // and rethrown on the calling thread.
                failures[i] = std::current_exception();
            }
        }
    };
    // hardware_concurrency may return 0 when the count is unknown.
    const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
    // The calling thread works too, so 5 images on 4 cores start 3 helpers and a single image
    // starts none.
    const std::size_t helpers = std::min(n, cores) > 1 ? std::min(n, cores) - 1 : 0;
    std::vector<std::thread> threads;
    // Reserved up front so that emplace_back does not have to reallocate while threads are already
    // running.
    threads.reserve(helpers);
    try {
        for (std::size_t t = 0; t < helpers; ++t) threads.emplace_back(work);
    } catch (const std::system_error&) {
        // No more threads to be had: the ones running and this one share the rest.
    }
    work();
    // The threads use local variables by reference, so all of them are joined before anything is
    // thrown or returned. With several failures the one with the lowest index is reported, not the
    // earliest.
    for (auto& t : threads) t.join();
    for (const auto& failure : failures)
        if (failure) std::rethrow_exception(failure);
    return out;
}

}  // namespace kelvora::ai
