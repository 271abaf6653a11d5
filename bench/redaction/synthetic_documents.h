#pragma once
// Synthetic Polish clinical documents with planted identifiers and decoys, rendered in several
// fonts and sizes, with the box of every word drawn: printed letters, scan-like pages, light
// and dark screenshots of a records program with 9-11 px fonts and patient lists, lab sheets.
#include <QImage>
#include <QPolygonF>
#include <string>
#include <vector>

namespace kelvora::bench {

struct TruthWord {
    std::string text;
    QPolygonF outline;     // the word's ink box as drawn, a pixel wider on each side (turned with
                           // the page of a scan)
    int occurrence = -1;   // the identifier it belongs to, -1 for other words
    bool neutral = false;  // neither an identifier nor a word to keep (the doctor's name)
};

struct Occurrence {
    std::string kind;  // PESEL, TEL, DANE_OSOBOWE, DATA_UR, ADRES, EMAIL
    std::string text;
    std::vector<int> words;
};

struct Document {
    std::string style;  // list, skan, zrzut_jasny, zrzut_ciemny, wyniki
    std::string name;
    QImage image;
    QImage ink;  // the words alone, black on white, placed as in image: what must not show
    std::vector<TruthWord> words;
    std::vector<Occurrence> identifiers;
};

// The styles, in the order the figures are given.
[[nodiscard]] std::vector<std::string> document_styles();

// per_style documents of every style from a fixed seed (the same set on every run). Needs a
// QGuiApplication (fonts).
[[nodiscard]] std::vector<Document> make_documents(int per_style, unsigned seed = 26);

// One screenshot of 1920 x 1080 and one A4 page at 200 dpi, for the speed figures.
[[nodiscard]] Document full_hd_screenshot(unsigned seed = 7);
[[nodiscard]] Document a4_page(unsigned seed = 7);

// Runs the program again with OMP_THREAD_LIMIT=1 unless it is set already: OpenMP reads the
// limit when its library loads, before main, so setting it later would change nothing.
void one_core(char** argv);

}  // namespace kelvora::bench
