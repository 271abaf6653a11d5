// How well identifiers are covered, not how fast: on the synthetic document set, per style and
// per kind, the share of planted identifier occurrences whose every word is under a box, how
// many of them local OCR still reads from the covered image, and the share of other words
// (lab values, doses, ICD-10 codes, the clinic's numbers, visit dates) that got covered. The
// same for a plain Tesseract pass with the text scrubber alone, for comparison. Fixed seed;
// KELVORA_REDACT_DOCS sets the documents per style (default 6), KELVORA_REDACT_SEED another set
// (default 26), KELVORA_REDACT_DUMP a folder for the covered images.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QGuiApplication>
#include <QPainter>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#ifdef __linux__
#endif
#include <future>
#include <map>
#include <string>
#include <vector>

#include "redaction/redactor.h"
#include "synthetic_documents.h"

namespace {

using kelvora::bench::Document;
using namespace kelvora::redaction;

struct Tally {
    int identifiers = 0, covered = 0, read_back = 0, others = 0, others_covered = 0;
    void add(const Tally& t) {
        identifiers += t.identifiers;
        covered += t.covered;
        read_back += t.read_back;
        others += t.others;
        others_covered += t.others_covered;
    }
};

struct DocResult {
    std::map<std::string, Tally> by_kind;
    Tally total, baseline;
};

QImage mask_of(QSize size, const std::vector<CoveredField>& fields) {
    QImage mask(size, QImage::Format_Grayscale8);
    mask.fill(0);
    QPainter p(&mask);
    for (const auto& f : fields)
        for (const QRect& b : f.boxes) p.fillRect(b, Qt::white);
    return mask;
}

// Whether every stroke of a word is under the boxes.
bool ink_covered(const QImage& mask, const QImage& ink, const QPolygonF& outline) {
    const QRect r = outline.boundingRect().toAlignedRect().intersected(mask.rect());
    for (int y = r.top(); y <= r.bottom(); ++y) {
        const uchar* m = mask.constScanLine(y);
        const uchar* i = ink.constScanLine(y);
        for (int x = r.left(); x <= r.right(); ++x) {
            if (i[x] >= 128 || m[x] != 0) continue;
            if (outline.containsPoint(QPointF(x + 0.5, y + 0.5), Qt::OddEvenFill)) return false;
        }
    }
    return true;
}

// The share of a word's outline under the boxes.
double covered_share(const QImage& mask, const QPolygonF& outline) {
    const QRect r = outline.boundingRect().toAlignedRect().intersected(mask.rect());
    int in = 0, under = 0;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        const uchar* row = mask.constScanLine(y);
        for (int x = r.left(); x <= r.right(); ++x) {
            if (!outline.containsPoint(QPointF(x + 0.5, y + 0.5), Qt::OddEvenFill)) continue;
            ++in;
            under += row[x] != 0;
        }
    }
    return in == 0 ? 1.0 : static_cast<double>(under) / in;
}

std::string lower_alnum(const std::string& s) {
    std::string out;
    for (std::size_t k = 0; k < s.size(); ++k) {
        const auto c = static_cast<unsigned char>(s[k]);
        if (c >= 'A' && c <= 'Z') {
            out += static_cast<char>(c | 0x20);
        } else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c >= 0x80) {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string digits_of(const std::string& s) {
    std::string out;
    for (char c : s)
        if (c >= '0' && c <= '9') out += c;
    return out;
}

// Whether OCR of the covered image still shows the identifier: its digits for numbers, any of
// its longer words for names, addresses and e-mails.
bool read_back(const kelvora::bench::Occurrence& occ, const std::string& ocr_digits,
               const std::vector<std::string>& ocr_words) {
    const bool numeric = occ.kind == "PESEL" || occ.kind == "TEL" || occ.kind == "DATA_UR";
    if (numeric) {
        const std::string d = digits_of(occ.text);
        return d.size() >= 6 && ocr_digits.find(d) != std::string::npos;
    }
    for (const QString& part : QString::fromStdString(occ.text).split(' ', Qt::SkipEmptyParts)) {
        const std::string w = lower_alnum(part.toStdString());
        if (w.size() < 4 || w == "ul") continue;
        if (std::find(ocr_words.begin(), ocr_words.end(), w) != ocr_words.end()) return true;
    }
    return false;
}

void score(const Document& doc, const std::vector<CoveredField>& fields, DocResult& out,
           Tally& total, std::map<std::string, Tally>* by_kind, const QImage* covered) {
    const QImage mask = mask_of(doc.image.size(), fields);
    std::vector<std::string> words;
    std::string digits;
    if (covered) {
        // Read back the way the finder reads and as plainly as possible.
        const Prepared prep = prepare_for_ocr(*covered, ImageKind::Auto);
        OcrOptions options;
        options.layout =
            prep.kind == ImageKind::Screenshot ? PageLayout::SparseText : PageLayout::Page;
        for (const OcrResult& r : {recognise(prep.image, options), recognise(*covered, {})}) {
            for (const OcrWord& w : r.words) words.push_back(lower_alnum(w.text));
            digits += digits_of(plain_text(r.words)) + "|";
        }
    }
    for (const auto& occ : doc.identifiers) {
        Tally t;
        t.identifiers = 1;
        bool all = true;
        for (int w : occ.words) all &= ink_covered(mask, doc.ink, doc.words[w].outline);
        t.covered = all;
        if (covered) t.read_back = read_back(occ, digits, words);
        // The misses by name (synthetic data only), for whoever tunes the finders.
        if (covered && std::getenv("KELVORA_REDACT_VERBOSE") && (!t.covered || t.read_back))
            std::fprintf(stderr, "[%s] %s %s: %s\n", doc.name.c_str(),
                         t.covered ? "odczytane" : "NIEZAKRYTE", occ.kind.c_str(),
                         occ.text.c_str());
        total.add(t);
        if (by_kind) (*by_kind)[occ.kind].add(t);
    }
    for (const auto& w : doc.words) {
        if (w.occurrence >= 0 || w.neutral) continue;
        Tally t;
        t.others = 1;
        t.others_covered = covered_share(mask, w.outline) >= 0.3;
        total.add(t);
    }
    (void)out;
}

DocResult measure(const Document& doc, const std::string& dump) {
    DocResult result;
    const Redaction found = find_identifiers(doc.image);
    const QImage covered = cover(doc.image, found.fields);
    score(doc, found.fields, result, result.total, &result.by_kind, &covered);
    // A plain pass as Tesseract reads by itself, with the text scrubber alone.
    const OcrResult plain = recognise(doc.image, {});
    std::vector<std::unique_ptr<SpanFinder>> scrubber;
    scrubber.push_back(std::make_unique<ScrubberSpanFinder>());
    score(doc, fields_for_words(plain.words, scrubber, doc.image.size(), false), result,
          result.baseline, nullptr, nullptr);
    if (!dump.empty()) {
        covered.save(QString::fromStdString(dump + "/" + doc.name + ".png"));
        doc.image.save(QString::fromStdString(dump + "/" + doc.name + "-oryginal.png"));
        if (std::getenv("KELVORA_REDACT_VERBOSE"))
            std::fprintf(stderr, "[%s] OCR:\n%s\n", doc.name.c_str(),
                         plain_text(found.words).c_str());
    }
    return result;
}

std::string pct(int part, int whole) {
    if (whole == 0) return "-";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f %%", 100.0 * part / whole);
    return buf;
}

void print_row(const std::string& name, const Tally& t, const Tally* base) {
    std::printf("%-14s %6d %9s %9d %7d %9s %12s\n", name.c_str(), t.identifiers,
                pct(t.covered, t.identifiers).c_str(), t.read_back, t.others,
                pct(t.others_covered, t.others).c_str(),
                base ? pct(base->covered, base->identifiers).c_str() : "");
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // One core per pass: Tesseract's own threads would blur the comparison. OpenMP reads the
    // limit when its library loads, before main, so the program starts again with it set.
    kelvora::bench::one_core(argv);
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    const char* per = std::getenv("KELVORA_REDACT_DOCS");
    const int per_style = per ? std::max(1, std::atoi(per)) : 6;
    const char* dump_env = std::getenv("KELVORA_REDACT_DUMP");
    const std::string dump = dump_env ? dump_env : "";
    if (!dump.empty()) QDir().mkpath(QString::fromStdString(dump));

    const char* seed = std::getenv("KELVORA_REDACT_SEED");
    const std::vector<Document> docs = kelvora::bench::make_documents(
        per_style, seed ? static_cast<unsigned>(std::strtoul(seed, nullptr, 10)) : 26u);
    // Three documents at a time: the machine is shared.
    std::vector<DocResult> results(docs.size());
    for (std::size_t k = 0; k < docs.size(); k += 3) {
        std::vector<std::future<DocResult>> batch;
        for (std::size_t j = k; j < std::min(docs.size(), k + 3); ++j)
            batch.push_back(
                std::async(std::launch::async, [&, j] { return measure(docs[j], dump); }));
        for (std::size_t j = 0; j < batch.size(); ++j) results[k + j] = batch[j].get();
    }

    std::map<std::string, Tally> styles, base_styles, kinds;
    Tally all, base_all;
    for (std::size_t k = 0; k < docs.size(); ++k) {
        styles[docs[k].style].add(results[k].total);
        base_styles[docs[k].style].add(results[k].baseline);
        all.add(results[k].total);
        base_all.add(results[k].baseline);
        for (const auto& [kind, t] : results[k].by_kind) kinds[kind].add(t);
    }
    std::printf("%-14s %6s %9s %9s %7s %9s %12s\n", "styl", "ident.", "zakryte", "odczytane",
                "inne", "inne zakr.", "sam Tesseract");
    for (const std::string& style : kelvora::bench::document_styles())
        print_row(style, styles[style], &base_styles[style]);
    print_row("razem", all, &base_all);
    std::printf("\n");
    for (const auto& [kind, t] : kinds) print_row(kind, t, nullptr);
    std::fflush(stdout);

    auto counters = [&](benchmark::State& state) {
        for (auto _ : state) benchmark::DoNotOptimize(all.identifiers);
        auto share = [](int part, int whole) {
            return whole ? static_cast<double>(part) / whole : 0.0;
        };
        state.counters["identifiers"] = all.identifiers;
        state.counters["covered_share"] = share(all.covered, all.identifiers);
        state.counters["read_back"] = all.read_back;
        state.counters["other_words_covered_share"] = share(all.others_covered, all.others);
        state.counters["plain_tesseract_covered_share"] =
            share(base_all.covered, base_all.identifiers);
        for (const auto& [style, t] : styles)
            state.counters["covered_share_" + style] = share(t.covered, t.identifiers);
        for (const auto& [kind, t] : kinds)
            state.counters["covered_share_" + kind] = share(t.covered, t.identifiers);
    };
    benchmark::RegisterBenchmark("BM_identifiers_covered_on_synthetic_documents", counters)
        ->Iterations(1);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
