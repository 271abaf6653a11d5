#include "redaction/redactor.h"

#include <QPainter>
#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>

#include "redaction/grey.h"

namespace kelvora::redaction {

namespace {

constexpr int BLOCK = 16;
constexpr int MIN_CONTRAST = 48;

QImage to_grey(const QImage& image) {
    if (!image.hasAlphaChannel()) return grey_of(image);
    // Transparent parts read as the white of a page, not as black.
    QImage flat(image.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    QPainter painter(&flat);
    painter.drawImage(0, 0, image);
    painter.end();
    return grey_of(flat);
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

// The ink's connected pieces (8-bit grey, ink darker than the threshold on white): their boxes,
// and for every pixel the index of its piece (-1 for paper).
struct InkMap {
    std::vector<QRect> pieces;
    std::vector<int> piece_of;
};

InkMap ink_map(const QImage& norm, int threshold) {
    const int w = norm.width(), h = norm.height();
    InkMap out;
    std::vector<int>& label = out.piece_of;
    label.assign(static_cast<std::size_t>(w) * h, -1);
    std::vector<int> parent;
    auto find = [&](int a) {
        while (parent[a] != a) a = parent[a] = parent[parent[a]];
        return a;
    };
    for (int y = 0; y < h; ++y) {
        const uchar* row = norm.constScanLine(y);
        int* lab = label.data() + static_cast<std::size_t>(y) * w;
        for (int x = 0; x < w; ++x) {
            if (row[x] >= threshold) continue;
            const int left = x > 0 ? lab[x - 1] : -1;
            const int up = y > 0 ? lab[x - w] : -1;
            if (left < 0 && up < 0) {
                lab[x] = static_cast<int>(parent.size());
                parent.push_back(lab[x]);
            } else if (left >= 0 && up >= 0) {
                const int a = find(left), b = find(up);
                lab[x] = std::min(a, b);
                parent[std::max(a, b)] = std::min(a, b);
            } else {
                lab[x] = left >= 0 ? left : up;
            }
        }
    }
    // Provisional labels to pieces numbered in order of their first pixel.
    std::vector<int> index(parent.size(), -1);
    int count = 0;
    for (std::size_t r = 0; r < parent.size(); ++r) {
        const int root = find(static_cast<int>(r));
        if (index[root] < 0) index[root] = count++;
        index[r] = index[root];
    }
    std::vector<int> x0(count, w), y0(count, h), x1(count, -1), y1(count, -1);
    for (int y = 0; y < h; ++y) {
        int* lab = label.data() + static_cast<std::size_t>(y) * w;
        for (int x = 0; x < w; ++x) {
            if (lab[x] < 0) continue;
            const int p = lab[x] = index[lab[x]];
            x0[p] = std::min(x0[p], x);
            x1[p] = std::max(x1[p], x);
            y0[p] = std::min(y0[p], y);
            y1[p] = std::max(y1[p], y);
        }
    }
    out.pieces.reserve(count);
    for (int p = 0; p < count; ++p)
        out.pieces.emplace_back(QPoint(x0[p], y0[p]), QPoint(x1[p], y1[p]));
    return out;
}

// Pieces of the size of a letter: no specks, rules or pictures.
bool letter_sized(const QRect& piece) {
    return piece.height() >= 3 && piece.height() <= 120 && piece.width() <= 3 * piece.height();
}

// The median height of the letter-sized pieces: about the height of a small letter.
int text_height(const std::vector<QRect>& pieces) {
    std::vector<int> heights;
    for (const QRect& piece : pieces)
        if (letter_sized(piece)) heights.push_back(piece.height());
    if (heights.empty()) return 0;
    std::nth_element(heights.begin(), heights.begin() + heights.size() / 2, heights.end());
    return heights[heights.size() / 2];
}

// Small screen fonts are enlarged until their small letters are some 12 pixels high: less
// misreads digits of 9 px fonts, more costs time and found no more on the synthetic set. Running
// text (many letters in one block) reads as well from some 8 pixels, the words around each other
// helping, and costs a third less there; half steps from 1x to 4x.
constexpr double LETTER_TARGET = 12.0;
constexpr double RUNNING_TEXT_TARGET = 8.0;

double enlargement(int height, double target) {
    const double scale = height > 0 ? target / height : 1.0;
    return std::clamp(std::round(scale * 2) / 2, 1.0, 4.0);
}

// The image after the steps every reading shares, and the ink's pieces found on the way.
struct Normalised {
    QImage image;
    ImageKind kind = ImageKind::Page;
    std::vector<QRect> pieces;
    int height = 0;  // of a small letter
    double scale = 1.0;
};

Normalised normalised(const QImage& image, ImageKind kind) {
    Normalised out;
    const QImage grey = to_grey(image);
    out.kind = kind == ImageKind::Auto ? guess_kind(grey) : kind;
    out.image = normalise(grey);
    out.pieces = ink_map(out.image, 128).pieces;
    out.height = text_height(out.pieces);
    out.scale = enlargement(out.height, LETTER_TARGET);
    return out;
}

QImage enlarged(const QImage& image, double scale) {
    return image.scaled(static_cast<int>(std::lround(image.width() * scale)),
                        static_cast<int>(std::lround(image.height() * scale)),
                        Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// The areas that hold text, found at the original size: letter-sized pieces closer than about
// a letter side by side or half a letter above each other, joined on a coarse grid. Only these
// are enlarged and read, each on white with nothing but its own ink (no rules, no frames, no
// neighbour's letters), so that the empty parts of a screenshot cost nothing and the reader
// sees one plain block of text.
struct TextBlock {
    QRect box;
    int id = 0;
    double scale = 1.0;
};

struct TextLayout {
    InkMap ink;                 // pale ink included: faint text is text too
    std::vector<int> block_of;  // per piece, -1 for rules and pictures
    std::vector<TextBlock> blocks;
};

TextLayout text_layout(const Normalised& norm) {
    constexpr int PALE_INK = 200;
    TextLayout out;
    out.ink = ink_map(norm.image, PALE_INK);
    const std::vector<QRect>& pieces = out.ink.pieces;
    const int height = std::max(3, norm.height);
    const int gx = height, gy = std::max(1, height / 2);
    const int cell = std::max(2, height / 2);
    const int gw = norm.image.width() / cell + 1, gh = norm.image.height() / cell + 1;
    // Letters and digits (also run together, as pale ink does); what is far wider than tall is
    // a rule or the edge of a bar.
    auto seed = [](const QRect& p) {
        return p.height() >= 3 && p.height() <= 120 && p.width() <= 15 * p.height();
    };
    std::vector<int> grid(static_cast<std::size_t>(gw) * gh, -1);
    constexpr int MARKED = -2;
    for (const QRect& piece : pieces) {
        if (!seed(piece)) continue;
        const int x0 = std::max(0, (piece.left() - gx) / cell);
        const int x1 = std::min(gw - 1, (piece.right() + gx) / cell);
        const int y0 = std::max(0, (piece.top() - gy) / cell);
        const int y1 = std::min(gh - 1, (piece.bottom() + gy) / cell);
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) grid[static_cast<std::size_t>(y) * gw + x] = MARKED;
    }
    int count = 0;
    std::vector<std::size_t> stack;
    for (std::size_t start = 0; start < grid.size(); ++start) {
        if (grid[start] != MARKED) continue;
        grid[start] = count;
        stack.push_back(start);
        while (!stack.empty()) {
            const std::size_t c = stack.back();
            stack.pop_back();
            const int x = static_cast<int>(c % gw), y = static_cast<int>(c / gw);
            const std::array<std::pair<int, int>, 4> next = {
                {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}}};
            for (const auto& [nx, ny] : next) {
                if (nx < 0 || ny < 0 || nx >= gw || ny >= gh) continue;
                const std::size_t n = static_cast<std::size_t>(ny) * gw + nx;
                if (grid[n] != MARKED) continue;
                grid[n] = count;
                stack.push_back(n);
            }
        }
        ++count;
    }
    auto block_at = [&](const QRect& piece) {
        const QPoint c = piece.center();
        return grid[static_cast<std::size_t>(c.y() / cell) * gw + c.x() / cell];
    };
    out.block_of.assign(pieces.size(), -1);
    std::vector<QRect> boxes(count);
    for (std::size_t k = 0; k < pieces.size(); ++k) {
        if (!seed(pieces[k])) continue;
        const int id = block_at(pieces[k]);
        out.block_of[k] = id;
        boxes[id] |= pieces[k];
    }
    // Dots, commas and diacritics belong to the block they stand in or beside.
    for (std::size_t k = 0; k < pieces.size(); ++k) {
        const QRect& piece = pieces[k];
        if (seed(piece) || piece.width() > 2 * height || piece.height() > 2 * height) continue;
        const int id = block_at(piece);
        if (id >= 0 && boxes[id].adjusted(-gx, -gy, gx, gy).contains(piece)) {
            out.block_of[k] = id;
            boxes[id] |= piece;
        }
    }
    // A block of running text is enlarged for its own letters; a short one (a cell of a table,
    // a label with its value) for the image's letters and to the full size, since it is mostly
    // an identifier on its own and small.
    constexpr std::size_t RUNNING_TEXT = 20;
    std::vector<std::vector<QRect>> letters(count);
    for (const QRect& piece : norm.pieces) {
        if (!letter_sized(piece)) continue;
        const int id = block_at(piece);
        if (id >= 0) letters[id].push_back(piece);
    }
    for (int id = 0; id < count; ++id) {
        if (boxes[id].isNull()) continue;
        const int own = letters[id].size() >= RUNNING_TEXT ? text_height(letters[id]) : 0;
        out.blocks.push_back(
            {boxes[id], id, own > 0 ? enlargement(own, RUNNING_TEXT_TARGET) : norm.scale});
    }
    // In reading order: top to bottom, then left to right.
    std::sort(out.blocks.begin(), out.blocks.end(), [](const TextBlock& a, const TextBlock& b) {
        return a.box.top() != b.box.top() ? a.box.top() < b.box.top() : a.box.left() < b.box.left();
    });
    return out;
}

// The block alone on white with a margin, enlarged; area is the part of the image it covers.
QImage block_image(const Normalised& norm, const TextLayout& layout, const TextBlock& block,
                   QRect& area) {
    const int margin = static_cast<int>(std::lround(12 / block.scale)) + 2;
    area = block.box.adjusted(-margin, -margin, margin, margin).intersected(norm.image.rect());
    QImage crop(area.size(), QImage::Format_Grayscale8);
    crop.fill(255);
    const int w = norm.image.width();
    for (int y = block.box.top(); y <= block.box.bottom(); ++y) {
        const uchar* src = norm.image.constScanLine(y);
        const int* piece = layout.ink.piece_of.data() + static_cast<std::size_t>(y) * w;
        uchar* dst = crop.scanLine(y - area.top()) - area.left();
        for (int x = block.box.left(); x <= block.box.right(); ++x) {
            const int p = piece[x];
            if (p < 0 || layout.block_of[p] == block.id) dst[x] = src[x];
        }
    }
    return enlarged(crop, block.scale);
}

// Word boxes of an enlarged image back in the original's pixels.
void map_back(std::vector<OcrWord>& words, double scale, QPoint offset, const QRect& bounds) {
    for (OcrWord& word : words) {
        const QRectF b(word.box);
        word.box = QRect(QPoint(static_cast<int>(std::floor(b.left() / scale)),
                                static_cast<int>(std::floor(b.top() / scale))),
                         QPoint(static_cast<int>(std::ceil((b.right() + 1) / scale)) - 1,
                                static_cast<int>(std::ceil((b.bottom() + 1) / scale)) - 1))
                       .translated(offset)
                       .intersected(bounds);
    }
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
    const int pad = std::max(2, static_cast<int>(std::ceil(box.height() * 0.2)));
    return box.adjusted(-pad, -pad, pad, pad).intersected(QRect(QPoint(0, 0), size));
}

}  // namespace

Prepared prepare_for_ocr(const QImage& image, ImageKind kind) {
    Normalised norm = normalised(image, kind);
    Prepared out;
    out.kind = norm.kind;
    out.scale = norm.scale;
    out.image = norm.scale > 1.0 ? enlarged(norm.image, norm.scale) : std::move(norm.image);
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
    const Normalised norm = normalised(image, options.kind);
    OcrOptions ocr;
    ocr.languages = options.languages;
    ocr.data_dir = options.data_dir;
    ocr.layout = norm.kind == ImageKind::Screenshot ? PageLayout::SparseText : PageLayout::Page;
    const QRect bounds(QPoint(0, 0), image.size());
    if (norm.scale <= 1.0) {
        OcrResult read = recognise(norm.image, ocr);
        if (!read.ok()) {
            result.error = std::move(read.error);
            return result;
        }
        result.words = std::move(read.words);
    } else {
        // Small text: only the blocks of text are enlarged and read, one by one, each as one
        // block (their layout is known already); the lines are counted on across the blocks.
        const TextLayout layout = text_layout(norm);
        ocr.layout = PageLayout::Block;
        int lines = 0;
        for (const TextBlock& block : layout.blocks) {
            QRect area;
            OcrResult read = recognise(block_image(norm, layout, block, area), ocr);
            if (!read.ok()) {
                result.error = std::move(read.error);
                return result;
            }
            map_back(read.words, block.scale, area.topLeft(), bounds);
            int last = -1;
            for (OcrWord& word : read.words) {
                last = std::max(last, word.line);
                word.line += lines;
                result.words.push_back(std::move(word));
            }
            lines += last + 1;
        }
    }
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
