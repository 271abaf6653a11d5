/*
 * Resamples a picture in two passes, which the kernel allows because it separates into one factor
 * per axis. taps_for works out, for each output position on an axis, which source pixels count and
 * how much; the first pass applies this across each source row and the second down the columns.
 * Between them lies a float buffer of target width by source height, four values per pixel in the
 * order alpha, red, green, blue. Rounding and clamping wait until the end, and colours are
 * premultiplied so that transparent pixels do not bleed theirs into the edges.
 */
#include "capture/lanczos.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace kelvora::capture {

namespace {

constexpr double LOBES = 3.0;

// The source taps of every output position along one axis, with their normalised weights.
struct Taps {
    std::vector<int> first;      // first source index per output
    std::vector<int> count;      // taps per output
    std::vector<float> weights;  // count[o] weights per output, back to back
    std::vector<size_t> offset;  // where the weights of an output start
};

// Pixel centres are matched, hence the two halves in `centre`. Shrinking 4 to 2 gives ratio 2 and
// support 6; output 0 has its centre at 0.5 and would reach from -5 to 6, cut to 0 to 3. Enlarging
// 2 to 4 keeps support 3; output 0 has its centre at -0.25 and uses sources 0 and 1. Both sizes
// must be above 0, which lanczos_resize checks.
Taps taps_for(int src, int dst) {
    Taps t;
    t.first.resize(static_cast<size_t>(dst));
    t.count.resize(static_cast<size_t>(dst));
    t.offset.resize(static_cast<size_t>(dst));
    const double ratio = static_cast<double>(src) / dst;
    // Shrinking widens the kernel so that every source pixel counts.
    const double stretch = std::max(1.0, ratio);
    const double support = LOBES * stretch;
    for (int o = 0; o < dst; ++o) {
        const double centre = (o + 0.5) * ratio - 0.5;
        const int lo = std::max(0, static_cast<int>(std::ceil(centre - support)));
        const int hi = std::min(src - 1, static_cast<int>(std::floor(centre + support)));
        t.first[static_cast<size_t>(o)] = lo;
        // Must be read before this output's weights are pushed, as the current length is where
        // they will start.
        t.offset[static_cast<size_t>(o)] = t.weights.size();
        // Dividing by the sum makes the weights add up to 1 even where the border cuts taps off,
        // so a plain area keeps its brightness up to the edge. Should the sum be 0, the first tap
        // takes the full weight.
        double sum = 0;
        for (int i = lo; i <= hi; ++i) sum += lanczos3((i - centre) / stretch);
        const int n = std::max(0, hi - lo + 1);
        for (int i = lo; i <= hi; ++i)
            t.weights.push_back(static_cast<float>(sum != 0 ? lanczos3((i - centre) / stretch) / sum
                                                            : (i == lo ? 1.0 : 0.0)));
        t.count[static_cast<size_t>(o)] = n;
    }
    return t;
}

// The negated test also sends NaN to 0. Adding 0.5 rounds to nearest: 99.6 becomes 100. Values of
// 255 and above are caught first, as the conversion to uchar cannot hold them.
inline uchar clamp_channel(float v) {
    if (!(v > 0.0f)) return 0;
    return v >= 255.0f ? 255 : static_cast<uchar>(v + 0.5f);
}

}  // namespace

double lanczos3(double x) {
    x = std::abs(x);
    // At 0 the formula below would divide 0 by 0; the limit there is 1.
    if (x < 1e-12) return 1.0;
    if (x >= LOBES) return 0.0;
    const double px = std::numbers::pi * x;
    return LOBES * std::sin(px) * std::sin(px / LOBES) / (px * px);
}

QImage lanczos_resize(const QImage& image, QSize size) {
    if (image.isNull() || size.isEmpty()) return {};
    if (image.size() == size) return image;
    const QImage src = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int sw = src.width(), sh = src.height();
    const int dw = size.width(), dh = size.height();
    const Taps across = taps_for(sw, dw);
    const Taps down = taps_for(sh, dh);

    // Across first, into floats per channel (the intermediate keeps the lobes' precision).
    std::vector<float> mid(static_cast<size_t>(dw) * static_cast<size_t>(sh) * 4);
    // One source row unpacked to floats, reused for every row.
    std::vector<float> line(static_cast<size_t>(sw) * 4);
    for (int y = 0; y < sh; ++y) {
        const QRgb* in = reinterpret_cast<const QRgb*>(src.constScanLine(y));
        for (int x = 0; x < sw; ++x) {
            float* px = &line[4 * static_cast<size_t>(x)];
            px[0] = static_cast<float>(qAlpha(in[x]));
            px[1] = static_cast<float>(qRed(in[x]));
            px[2] = static_cast<float>(qGreen(in[x]));
            px[3] = static_cast<float>(qBlue(in[x]));
        }
        float* out = &mid[static_cast<size_t>(y) * static_cast<size_t>(dw) * 4];
        for (int o = 0; o < dw; ++o) {
            const size_t k = static_cast<size_t>(o);
            const float* w = &across.weights[across.offset[k]];
            const float* from = &line[4 * static_cast<size_t>(across.first[k])];
            float acc[4] = {0, 0, 0, 0};
            for (int i = 0; i < across.count[k]; ++i, from += 4)
                for (int c = 0; c < 4; ++c) acc[c] += w[i] * from[c];
            for (int c = 0; c < 4; ++c) out[4 * k + static_cast<size_t>(c)] = acc[c];
        }
    }
    // Then down: whole rows at a time, which the compiler turns into vector arithmetic.
    QImage dst(size, QImage::Format_ARGB32_Premultiplied);
    const size_t row = static_cast<size_t>(dw) * 4;
    std::vector<float> acc(row);
    for (int y = 0; y < dh; ++y) {
        const size_t k = static_cast<size_t>(y);
        const float* w = &down.weights[down.offset[k]];
        // The sums start afresh for each output row; without this the previous row would show
        // through.
        std::fill(acc.begin(), acc.end(), 0.0f);
        for (int i = 0; i < down.count[k]; ++i) {
            const float* from = &mid[static_cast<size_t>(down.first[k] + i) * row];
            const float wi = w[i];
            for (size_t j = 0; j < row; ++j) acc[j] += wi * from[j];
        }
        auto* out = reinterpret_cast<QRgb*>(dst.scanLine(y));
        for (int x = 0; x < dw; ++x) {
            const float* px = &acc[4 * static_cast<size_t>(x)];
            // Premultiplied: no colour above its alpha, whatever the lobes did.
            const uchar alpha = clamp_channel(px[0]);
            // The negative lobes can push a colour past its alpha: red 104 with alpha 100 is
            // stored as 100.
            out[x] =
                qRgba(std::min(clamp_channel(px[1]), alpha), std::min(clamp_channel(px[2]), alpha),
                      std::min(clamp_channel(px[3]), alpha), alpha);
        }
    }
    return dst;
}

}  // namespace kelvora::capture
