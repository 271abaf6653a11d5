#include "redaction/redactor.h"

#include <QPainter>
#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>

namespace kelvora::redaction {

namespace {

constexpr int BLOCK = 16;
constexpr int MIN_CONTRAST = 48;

QImage to_grey(const QImage& image) {
    if (!image.hasAlphaChannel()) return image.convertToFormat(QImage::Format_Grayscale8);
    // Transparent parts read as the white of a page, not as black.
    QImage flat(image.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    QPainter painter(&flat);
    painter.drawImage(0, 0, image);
    painter.end();
    return flat.convertToFormat(QImage::Format_Grayscale8);
}

// A screenshot is mostly flat colour: its most common grey levels take most pixels.
ImageKind guess_kind(const QImage& grey) {
    std::array<std::int64_t, 256> hist{};
    for (int y = 0; y < grey.height(); ++y) {
        const uchar* row = grey.constScanLine(y);
        for (int x = 0; x < grey.width(); ++x) ++hist[row[x]];
    }
    std::array<std::int64_t, 256> sorted = hist;
    std::sort(sorted.begin(), sorted.end(), std::greater<>());
    const std::int64_t top = sorted[0] + sorted[1] + sorted[2] + sorted[3];
    const std::int64_t all = static_cast<std::int64_t>(grey.width()) * grey.height();
    return top * 10 >= all * 6 ? ImageKind::Screenshot : ImageKind::Page;
}

// Dark text on white everywhere: blocks whose background is darker than their text (a dark
// theme, a coloured header bar) are inverted, and every block's contrast is stretched from the
// darkest to the lightest grey around it; flat blocks become white.
QImage normalise(const QImage& grey) {
    const int w = grey.width(), h = grey.height();
    const int bw = (w + BLOCK - 1) / BLOCK, bh = (h + BLOCK - 1) / BLOCK;
    std::vector<uchar> lo(static_cast<std::size_t>(bw) * bh), hi(lo.size()), bg(lo.size());
    std::vector<char> dark(lo.size());
    for (int by = 0; by < bh; ++by) {
        for (int bx = 0; bx < bw; ++bx) {
            std::array<int, 256> hist{};
            int n = 0, mn = 255, mx = 0;
            for (int y = by * BLOCK; y < std::min(h, (by + 1) * BLOCK); ++y) {
                const uchar* row = grey.constScanLine(y);
                for (int x = bx * BLOCK; x < std::min(w, (bx + 1) * BLOCK); ++x) {
                    ++hist[row[x]];
                    mn = std::min<int>(mn, row[x]);
                    mx = std::max<int>(mx, row[x]);
                    ++n;
                }
            }
            // Percentiles, not the extremes: the grain of a scan and JPEG ringing stay paper.
            auto percentile = [&](int share) {
                int v = 0;
                for (int acc = 0; v < 255; ++v) {
                    acc += hist[v];
                    if (acc * 100 >= n * share) break;
                }
                return v;
            };
            const int median = percentile(50);
            mn = std::max(mn, percentile(2));
            mx = std::min(mx, std::max(mn, percentile(98)));
            const std::size_t b = static_cast<std::size_t>(by) * bw + bx;
            lo[b] = static_cast<uchar>(mn);
            hi[b] = static_cast<uchar>(mx);
            bg[b] = static_cast<uchar>(median);
            dark[b] = mx - mn >= MIN_CONTRAST ? median < (mn + mx) / 2 : median < 110;
        }
    }
    QImage out(w, h, QImage::Format_Grayscale8);
    for (int by = 0; by < bh; ++by) {
        for (int bx = 0; bx < bw; ++bx) {
            const std::size_t b = static_cast<std::size_t>(by) * bw + bx;
            const bool inv = dark[b];
            // Range of the neighbourhood's blocks of the same polarity, in "ink is dark" terms.
            int mn = 255, mx = 0;
            for (int ny = std::max(0, by - 1); ny <= std::min(bh - 1, by + 1); ++ny) {
                for (int nx = std::max(0, bx - 1); nx <= std::min(bw - 1, bx + 1); ++nx) {
                    const std::size_t nb = static_cast<std::size_t>(ny) * bw + nx;
                    if (dark[nb] != inv) continue;
                    const int l = inv ? 255 - hi[nb] : lo[nb];
                    const int u = inv ? 255 - lo[nb] : hi[nb];
                    mn = std::min(mn, l);
                    mx = std::max(mx, u);
                }
            }
            const bool flat = mx - mn < MIN_CONTRAST;
            // The block's own paper (its median, the majority of its pixels) becomes white, so
            // that a selected row or a header bar does not stay a grey patch.
            const int paper = inv ? 255 - bg[b] : bg[b];
            if (!flat && paper - mn >= MIN_CONTRAST) mx = paper;
            for (int y = by * BLOCK; y < std::min(h, (by + 1) * BLOCK); ++y) {
                const uchar* src = grey.constScanLine(y);
                uchar* dst = out.scanLine(y);
                for (int x = bx * BLOCK; x < std::min(w, (bx + 1) * BLOCK); ++x) {
                    if (flat) {
                        dst[x] = 255;
                        continue;
                    }
                    const int v = inv ? 255 - src[x] : src[x];
                    dst[x] = static_cast<uchar>(std::clamp((v - mn) * 255 / (mx - mn), 0, 255));
                }
            }
        }
    }
    return out;
}

// The median height of the ink's connected pieces: about the height of a small letter.
int text_height(const QImage& norm) {
    const int w = norm.width(), h = norm.height();
    std::vector<int> label(static_cast<std::size_t>(w) * h, -1);
    std::vector<int> parent;
    auto find = [&](int a) {
        while (parent[a] != a) a = parent[a] = parent[parent[a]];
        return a;
    };
    for (int y = 0; y < h; ++y) {
        const uchar* row = norm.constScanLine(y);
        for (int x = 0; x < w; ++x) {
            if (row[x] >= 128) continue;
            const std::size_t i = static_cast<std::size_t>(y) * w + x;
            const int left = x > 0 ? label[i - 1] : -1;
            const int up = y > 0 ? label[i - w] : -1;
            if (left < 0 && up < 0) {
                label[i] = static_cast<int>(parent.size());
                parent.push_back(label[i]);
            } else if (left >= 0 && up >= 0) {
                const int a = find(left), b = find(up);
                label[i] = std::min(a, b);
                parent[std::max(a, b)] = std::min(a, b);
            } else {
                label[i] = left >= 0 ? left : up;
            }
        }
    }
    std::vector<int> top(parent.size(), h), bottom(parent.size(), -1), lft(parent.size(), w),
        rgt(parent.size(), -1);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const int l = label[static_cast<std::size_t>(y) * w + x];
            if (l < 0) continue;
            const int r = find(l);
            top[r] = std::min(top[r], y);
            bottom[r] = std::max(bottom[r], y);
            lft[r] = std::min(lft[r], x);
            rgt[r] = std::max(rgt[r], x);
        }
    }
    std::vector<int> heights;
    for (std::size_t r = 0; r < parent.size(); ++r) {
        if (parent[r] != static_cast<int>(r) || bottom[r] < 0) continue;
        const int ch = bottom[r] - top[r] + 1, cw = rgt[r] - lft[r] + 1;
        if (ch >= 3 && ch <= 120 && cw <= 3 * ch) heights.push_back(ch);
    }
    if (heights.empty()) return 0;
    std::nth_element(heights.begin(), heights.begin() + heights.size() / 2, heights.end());
    return heights[heights.size() / 2];
}

// The clinic's own numbers stay readable: a number right after "REGON", "NIP", "NPWZ" or
// "KRS" is no patient's, though the scrubber takes nine digits for a phone.
bool after_registry_label(const std::vector<OcrWord>& words, int first) {
    if (first == 0 || words[first - 1].line != words[first].line) return false;
    std::string label;
    for (char c : words[first - 1].text) {
        if (c == ':' || c == '.') continue;
        label += static_cast<char>(c >= 'A' && c <= 'Z' ? c | 0x20 : c);
    }
    return label == "regon" || label == "nip" || label == "npwz" || label == "krs";
}

QRect padded(const QRect& box, QSize size) {
    const int pad = std::max(2, static_cast<int>(std::lround(box.height() * 0.2)));
    return box.adjusted(-pad, -pad, pad, pad).intersected(QRect(QPoint(0, 0), size));
}

}  // namespace

Prepared prepare_for_ocr(const QImage& image, ImageKind kind) {
    Prepared out;
    const QImage grey = to_grey(image);
    out.kind = kind == ImageKind::Auto ? guess_kind(grey) : kind;
    QImage norm = normalise(grey);
    // Small screen fonts are enlarged until their small letters are some 12 pixels high: less
    // misreads digits of 9 px fonts, more costs time and found no more on the synthetic set.
    constexpr double TARGET = 12.0;
    const int height = text_height(norm);
    double scale = height > 0 ? TARGET / height : 1.0;
    scale = std::clamp(std::round(scale * 2) / 2, 1.0, 4.0);
    if (scale > 1.0) {
        norm = norm.scaled(static_cast<int>(std::lround(norm.width() * scale)),
                           static_cast<int>(std::lround(norm.height() * scale)),
                           Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    out.image = std::move(norm);
    out.scale = scale;
    return out;
}

std::vector<std::unique_ptr<SpanFinder>> default_finders() {
    std::vector<std::unique_ptr<SpanFinder>> finders;
    finders.push_back(std::make_unique<ScrubberSpanFinder>());
    finders.push_back(std::make_unique<ImageTextRules>());
    return finders;
}

std::vector<CoveredField> fields_for_words(const std::vector<OcrWord>& words,
                                           const std::vector<std::unique_ptr<SpanFinder>>& finders,
                                           QSize size, bool layout_rules) {
    const WordText text = build_word_text(words);
    struct Found {
        std::string kind;
        std::vector<int> words;
    };
    std::vector<Found> found;
    for (const auto& finder : finders) {
        for (const Span& span : finder->find(text.text)) {
            std::vector<int> ws = words_of_span(text, span);
            if (!ws.empty() && !after_registry_label(words, ws.front()))
                found.push_back({span.kind, std::move(ws)});
        }
    }
    if (layout_rules) {
        for (const WordMark& mark : column_rules(words)) found.push_back({mark.kind, {mark.word}});
    }

    // A word belongs to the first field that names it; later fields keep the rest of theirs.
    std::vector<char> taken(words.size(), 0);
    std::vector<CoveredField> fields;
    for (const Found& f : found) {
        std::vector<int> fresh;
        for (int w : f.words)
            if (!taken[w]) fresh.push_back(w);
        if (fresh.empty()) continue;
        CoveredField field;
        field.kind = f.kind;
        for (std::size_t k = 0; k < fresh.size(); ++k) {
            const int w = fresh[k];
            taken[w] = 1;
            if (k > 0) field.text += ' ';
            field.text += words[w].text;
            const QRect box = padded(words[w].box, size);
            // Words of one line side by side become one box, the gap between them included.
            if (k > 0 && words[fresh[k - 1]].line == words[w].line && fresh[k - 1] + 1 == w &&
                !field.boxes.empty()) {
                field.boxes.back() |= box;
            } else {
                field.boxes.push_back(box);
            }
        }
        fields.push_back(std::move(field));
    }
    return fields;
}

Redaction find_identifiers(const QImage& image, const RedactOptions& options) {
    Redaction result;
    if (image.isNull()) {
        result.error = "Pusty obraz.";
        return result;
    }
    const Prepared prep = prepare_for_ocr(image, options.kind);
    OcrOptions ocr;
    ocr.languages = options.languages;
    ocr.data_dir = options.data_dir;
    ocr.layout = prep.kind == ImageKind::Screenshot ? PageLayout::SparseText : PageLayout::Page;
    OcrResult read = recognise(prep.image, ocr);
    if (!read.ok()) {
        result.error = std::move(read.error);
        return result;
    }
    const QRect bounds(QPoint(0, 0), image.size());
    for (OcrWord& word : read.words) {
        const QRectF b(word.box);
        word.box = QRect(QPoint(static_cast<int>(std::floor(b.left() / prep.scale)),
                                static_cast<int>(std::floor(b.top() / prep.scale))),
                         QPoint(static_cast<int>(std::ceil((b.right() + 1) / prep.scale)) - 1,
                                static_cast<int>(std::ceil((b.bottom() + 1) / prep.scale)) - 1))
                       .intersected(bounds);
    }
    result.words = std::move(read.words);
    result.fields = fields_for_words(result.words, default_finders(), image.size());
    return result;
}

QImage cover(const QImage& image, const std::vector<CoveredField>& fields, QColor colour) {
    QImage out = image;
    switch (out.format()) {
        case QImage::Format_Mono:
        case QImage::Format_MonoLSB:
        case QImage::Format_Indexed8:
        case QImage::Format_Invalid:
            out = out.convertToFormat(out.hasAlphaChannel() ? QImage::Format_ARGB32
                                                            : QImage::Format_RGB32);
            break;
        default:
            break;
    }
    if (out.isNull()) return out;
    QPainter painter(&out);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    for (const CoveredField& field : fields)
        for (const QRect& box : field.boxes) painter.fillRect(box, colour);
    painter.end();
    return out;
}

std::string kinds_summary(const std::vector<CoveredField>& fields) {
    std::vector<std::pair<std::string, int>> counts;
    for (const CoveredField& f : fields) {
        auto it = std::find_if(counts.begin(), counts.end(),
                               [&](const auto& c) { return c.first == f.kind; });
        if (it == counts.end()) {
            counts.push_back({f.kind, 1});
        } else {
            ++it->second;
        }
    }
    std::string out;
    for (const auto& [kind, n] : counts) {
        if (!out.empty()) out += ", ";
        if (n > 1) out += std::to_string(n) + " × ";
        out += kind;
    }
    return out;
}

std::string fields_count_text(std::size_t count) {
    const std::size_t tens = count % 100, ones = count % 10;
    const char* noun = "pól";
    if (count == 1) {
        noun = "pole";
    } else if (ones >= 2 && ones <= 4 && (tens < 12 || tens > 14)) {
        noun = "pola";
    }
    return std::to_string(count) + " " + noun;
}

}  // namespace kelvora::redaction
