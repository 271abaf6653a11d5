#pragma once
// 8-bit grey of an image, on the calling thread.
#include <QImage>

namespace kelvora::redaction {

// Qt converts a large image to grey on its thread pool and with colour management, at times ten
// times as long as this one pass over the pixels (Qt's own grey weights). Alpha is dropped:
// images with transparent parts are flattened onto their background before.
inline QImage grey_of(const QImage& image) {
    if (image.format() == QImage::Format_Grayscale8) return image;
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    QImage grey(rgb.size(), QImage::Format_Grayscale8);
    if (grey.isNull()) return grey;
    for (int y = 0; y < rgb.height(); ++y) {
        const QRgb* src = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        uchar* dst = grey.scanLine(y);
        for (int x = 0; x < rgb.width(); ++x) dst[x] = static_cast<uchar>(qGray(src[x]));
    }
    return grey;
}

}  // namespace kelvora::redaction
