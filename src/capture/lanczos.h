#pragma once
// Lanczos resampling (three lobes), which the editor uses to fit a picture into its canvas: sharp
// when enlarging a small picture, without the moiré of plain sampling when shrinking a screenshot.
#include <QImage>
#include <QSize>

namespace kelvora::capture {

// The Lanczos kernel with three lobes: sinc(x) * sinc(x / 3) for |x| < 3, else 0.
[[nodiscard]] double lanczos3(double x);

// The picture resampled to `size`, as premultiplied ARGB32; the picture itself when the size is
// already that; a null image for a null picture or an empty size.
[[nodiscard]] QImage lanczos_resize(const QImage& image, QSize size);

}  // namespace kelvora::capture
