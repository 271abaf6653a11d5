/*
 * Tests code points against ICU's general categories, and converts UTF-8 to Windows-1250 through
 * two ICU converters joined by a UTF-16 pivot buffer. Each conversion opens its own pair, so
 * nothing is kept between calls, and the smart pointer closes them on every path, throws included.
 * A failed open, set-up or conversion throws with ICU's error name in the text.
 */
#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>

#include <memory>
#include <stdexcept>

#include "platform/unicode/unicode.h"

namespace kelvora::unicode {

namespace {

struct ConverterCloser {
    void operator()(UConverter* c) const { ucnv_close(c); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

Converter open_converter(const char* name) {
    UErrorCode status = U_ZERO_ERROR;
    Converter conv(ucnv_open(name, &status));
    if (U_FAILURE(status) || !conv) {
        throw std::runtime_error(std::string("Brak konwertera znaków ") + name + ": " +
                                 u_errorName(status));
    }
    return conv;
}

}  // namespace

bool is_letter_or_number(char32_t cp) noexcept {
    const auto mask = U_GET_GC_MASK(static_cast<UChar32>(cp));
    return (mask & (U_GC_L_MASK | U_GC_N_MASK)) != 0;
}

std::string to_windows_1250(std::string_view utf8) {
    Converter source = open_converter("UTF-8");
    Converter target = open_converter("windows-1250");
    UErrorCode status = U_ZERO_ERROR;
    // Skip rather than substitute: the form must not show 0x1A or "?" for a missing character.
    ucnv_setToUCallBack(source.get(), UCNV_TO_U_CALLBACK_SKIP, nullptr, nullptr, nullptr, &status);
    // ICU calls return at once when status already holds a failure, so one check after both
    // set-ups is enough.
    ucnv_setFromUCallBack(target.get(), UCNV_FROM_U_CALLBACK_SKIP, nullptr, nullptr, nullptr,
                          &status);
    ucnv_setFallback(target.get(), false);
    if (U_FAILURE(status)) {
        throw std::runtime_error(std::string("Błąd konwertera znaków: ") + u_errorName(status));
    }

    std::string out(utf8.size() + 16, '\0');
    char* out_pos = out.data();
    const char* in_pos = utf8.data();
    UChar pivot[1024];
    // Equal pointers mean an empty pivot. The two true flags below reset the converters and mark
    // the end of input, so a sequence cut off at the end counts as ill-formed.
    UChar* pivot_source = pivot;
    UChar* pivot_target = pivot;
    // Each UTF-8 sequence gives at most one byte here, so the buffer never runs short.
    ucnv_convertEx(target.get(), source.get(), &out_pos, out.data() + out.size(), &in_pos,
                   utf8.data() + utf8.size(), pivot, &pivot_source, &pivot_target,
                   pivot + std::size(pivot), true, true, &status);
    if (U_FAILURE(status)) {
        throw std::runtime_error(std::string("Błąd konwersji do Windows-1250: ") +
                                 u_errorName(status));
    }
    // "zażółć" is 10 bytes of UTF-8: the buffer gets 26 and is cut to the 6 written.
    out.resize(static_cast<size_t>(out_pos - out.data()));
    return out;
}

}  // namespace kelvora::unicode
