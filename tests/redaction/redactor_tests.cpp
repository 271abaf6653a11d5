// Covering on rendered images: every planted identifier under a box, the clinic's numbers and
// the medicine readable, and nothing planted read back by OCR from the covered image.
#include <gtest/gtest.h>

#include <algorithm>

#include "redaction/redactor.h"
#include "rendering.h"

namespace kelvora::redaction {
namespace {

using testing::Drawn;
using testing::TextStyle;

// Checks redaction both end to end and piece by piece. The end-to-end test draws text, lets
// find_identifiers turn it into fields with boxes, compares those boxes with the drawn ones, then
// paints them with cover and runs OCR on the result. The remaining tests take single steps: image
// preparation, grouping words into padded boxes, painting in several pixel formats, and the Polish
// summary texts. Drawing needs the Qt application, which this registration sets up before the
// tests run.
const auto* const ENV = ::testing::AddGlobalTestEnvironment(new testing::GuiEnvironment);

// A single box has to hold the whole word. Two boxes that each hide half of it do not count, even
// if together they cover it.
bool covered_by(const std::vector<CoveredField>& fields, const QRect& box) {
    for (const CoveredField& f : fields)
        for (const QRect& b : f.boxes)
            if (b.contains(box)) return true;
    return false;
}

// Stricter than negating covered_by: one shared pixel is enough, so a decoy that is only partly
// hidden is also caught.
bool touched_by(const std::vector<CoveredField>& fields, const QRect& box) {
    for (const CoveredField& f : fields)
        for (const QRect& b : f.boxes)
            if (b.intersects(box)) return true;
    return false;
}

// Removes the separators OCR may add, drop or move, so "00-950" and "00 950" both become "00950".
// The characters removed are all ASCII, so the multi-byte UTF-8 letters of Polish words stay
// whole.
std::string digits_and_letters(const std::string& s) {
    std::string out;
    for (char c : s)
        if (c != ' ' && c != '\n' && c != '-' && c != '.' && c != ',') out += c;
    return out;
}

// Entries in planted and decoys must equal a drawn word exactly, with any punctuation attached to
// it, because box_of compares whole blank-separated words. "Zagłoba" without its comma would fail
// the lookup. box_of also returns the first match, so a word listed here should appear once in
// lines.
struct Fixture {
    const char* name;
    std::vector<std::string> lines;
    TextStyle style;
    ImageKind kind;
    std::vector<std::string> planted;  // words of identifiers
    std::vector<std::string> decoys;   // words that must stay readable
};

std::vector<Fixture> fixtures() {
    TextStyle screen;
    screen.pixel_size = 12;
    screen.margin = 6;
    // Copied from screen, so the 12 pixel text and the narrow margin carry over and only the
    // colours differ.
    TextStyle dark = screen;
    dark.ink = QColor(0xe8, 0xe8, 0xe8);
    dark.paper = QColor(0x2b, 0x2b, 0x30);
    TextStyle letter;
    letter.pixel_size = 22;
    return {
        {"records program line",
         {"Pacjent: Jan Kowalski  PESEL: 85010112345  Wiek: 41"},
         screen,
         ImageKind::Screenshot,
         {"Jan", "Kowalski", "85010112345"},
         {"Wiek:", "41"}},
        {"dark theme bar",
         {"Nowak Anna  PESEL 44051401359  tel. 512 345 678  E11.9"},
         dark,
         ImageKind::Screenshot,
         {"Nowak", "Anna", "44051401359", "512", "345", "678"},
         {"E11.9"}},
        {"letter",
         {"Przychodnia Zdrowie, REGON 123456785", "Pan Zbigniew Zagłoba, ur. 12.03.1950",
          "zam. ul. Leśna 4, 00-950 Warszawa", "Rozpoznanie: E11.9, Metformina 500 mg",
          "Wizyta 02.01.2027, kontakt: zagloba@poczta.pl"},
         letter,
         ImageKind::Page,
         {"Zbigniew", "Zagłoba,", "12.03.1950", "Leśna", "00-950", "Warszawa", "zagloba@poczta.pl"},
         {"123456785", "E11.9,", "Metformina", "500", "02.01.2027,"}},
    };
}

TEST(Redactor, CoversEveryPlantedIdentifierAndLeavesTheRestReadable) {
    for (const Fixture& f : fixtures()) {
        SCOPED_TRACE(f.name);
        const Drawn drawn = testing::draw_lines(f.lines, f.style);
        RedactOptions options;
        options.kind = f.kind;
        const Redaction found = find_identifiers(drawn.image, options);
        // A failure here leaves the whole test, so the fixtures after this one are not run; the
        // EXPECT checks below let the loop go on.
        ASSERT_TRUE(found.ok()) << found.error;
        for (const std::string& w : f.planted)
            EXPECT_TRUE(covered_by(found.fields, testing::box_of(drawn, w)))
                << w << " in: " << plain_text(found.words);
        for (const std::string& w : f.decoys)
            EXPECT_FALSE(touched_by(found.fields, testing::box_of(drawn, w))) << w;

        const QImage covered = cover(drawn.image, found.fields);
        EXPECT_EQ(covered.size(), drawn.image.size());
        // Read back the way the finder reads, and as plainly as possible.
        const Prepared prep = prepare_for_ocr(covered, f.kind);
        // Both readings end up in one string without blanks, so a number that OCR splits into
        // several words is still found by the search below.
        std::string read = digits_and_letters(plain_text(recognise(prep.image, {}).words));
        read += digits_and_letters(plain_text(recognise(covered, {}).words));
        for (const std::string& w : f.planted) {
            const std::string core = digits_and_letters(w);
            // Short pieces such as "Jan" or "512" could turn up by chance inside the joined text,
            // so only cores of at least four bytes are searched for. The shorter ones are checked
            // by their boxes above.
            if (core.size() >= 4) {
                EXPECT_EQ(read.find(core), std::string::npos) << core;
            }
        }
    }
}

TEST(Redactor, AutoTellsScreenshotsFromScansAndSmallTextIsEnlarged) {
    TextStyle small;
    small.pixel_size = 10;
    const Drawn screen = testing::draw_lines({"Pacjent: Jan Kowalski"}, small);
    const Prepared s = prepare_for_ocr(screen.image, ImageKind::Auto);
    EXPECT_EQ(s.kind, ImageKind::Screenshot);
    EXPECT_GT(s.scale, 1.5);
    // The width follows from the scale by rounding to the nearest pixel: a source 101 wide at
    // scale 2.5 gives 252.5, hence 253.
    EXPECT_EQ(s.image.width(), static_cast<int>(std::lround(screen.image.width() * s.scale)));

    // A scan: paper with grain; letters big enough need no enlarging.
    TextStyle big;
    big.pixel_size = 40;
    Drawn scan = testing::draw_lines({"Karta informacyjna"}, big);
    for (int y = 0; y < scan.image.height(); ++y)
        for (int x = 0; x < scan.image.width(); ++x) {
            const QColor c = scan.image.pixelColor(x, y);
            // The grain darkens each pixel by 0 to 22 in a fixed pattern, so every run sees the
            // same image. At (3, 1) the sum is 34, the remainder 11, and white 255 becomes 244.
            // The clamp stops black ink from going below 0.
            const int v = std::clamp(c.red() - ((x * 7 + y * 13) % 23), 0, 255);
            scan.image.setPixelColor(x, y, QColor(v, v, v));
        }
    const Prepared p = prepare_for_ocr(scan.image, ImageKind::Auto);
    EXPECT_EQ(p.kind, ImageKind::Page);
    // Exact comparison is intended: the scale has to be 1.0 itself, not merely close to it.
    EXPECT_EQ(p.scale, 1.0);
}

TEST(Redactor, LightTextOnDarkBecomesDarkOnLight) {
    TextStyle dark;
    dark.ink = Qt::white;
    dark.paper = QColor(0x1e, 0x3a, 0x8a);
    const Drawn drawn = testing::draw_lines({"PESEL 44051401359"}, dark);
    const Prepared prep = prepare_for_ocr(drawn.image, ImageKind::Screenshot);
    // The paper turns white and the letters dark, wherever they stand.
    const QRect box = testing::box_of(drawn, "44051401359");
    // The minimum is taken because much of the box is paper between the strokes. Box coordinates
    // belong to the drawn image, so each is multiplied by the scale to find its pixel in the
    // prepared one: x = 30 at scale 2 reads column 60.
    int darkest = 255;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            darkest = std::min(darkest, qGray(prep.image.pixel(static_cast<int>(x * prep.scale),
                                                               static_cast<int>(y * prep.scale))));
    EXPECT_LT(darkest, 80);
    // Pixel (1, 1) lies in the margin, where no letter reaches, so it shows the paper alone.
    EXPECT_EQ(qGray(prep.image.pixel(1, 1)), 255);
}

TEST(Fields, WordsBecomePaddedBoxesInsideTheImage) {
    struct Case {
        const char* name;
        std::vector<OcrWord> words;
        std::vector<std::string> kinds;
        std::size_t boxes;  // of the first field
    };
    const std::vector<Case> cases = {
        {"a name across two lines: a box per line",
         {{"Pacjent:", QRect(10, 10, 60, 12), 90, 0},
          {"Jan", QRect(80, 10, 30, 12), 90, 0},
          {"Kowalski", QRect(10, 40, 70, 12), 90, 1}},
         {"DANE_OSOBOWE"},
         2},
        {"a phone in three words of one line: one box",
         {{"tel.", QRect(0, 0, 30, 12), 90, 0},
          {"600", QRect(40, 0, 30, 12), 90, 0},
          {"100", QRect(80, 0, 30, 12), 90, 0},
          {"200", QRect(120, 0, 30, 12), 90, 0}},
         {"TEL"},
         1},
        {"the clinic's REGON and NIP stay",
         {{"REGON", QRect(0, 0, 50, 12), 90, 0},
          {"123456785", QRect(60, 0, 80, 12), 90, 0},
          {"NIP:", QRect(0, 20, 40, 12), 90, 1},
          {"5261040828", QRect(60, 20, 80, 12), 90, 1}},
         {},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Tight on purpose: the phone's last word starts at 120 and is 30 wide, ending at the
        // image's right edge, and its row starts at 0. Padding there must be clipped to pass the
        // containment check below.
        const QSize size(150, 55);
        const auto fields = fields_for_words(c.words, default_finders(), size);
        std::vector<std::string> kinds;
        for (const auto& f : fields) kinds.push_back(f.kind);
        EXPECT_EQ(kinds, c.kinds);
        // The REGON and NIP case expects no fields, so fields[0] would be out of range.
        if (fields.empty()) continue;
        EXPECT_EQ(fields[0].boxes.size(), c.boxes);
        for (const auto& f : fields)
            for (const QRect& b : f.boxes) EXPECT_TRUE(QRect(QPoint(0, 0), size).contains(b));
    }
    // Padding reaches past the word on every side.
    const auto fields = fields_for_words({{"85010112345", QRect(20, 20, 90, 12), 90, 0}},
                                         default_finders(), QSize(200, 100));
    ASSERT_EQ(fields.size(), 1u);
    // The word's box grown by 2 on each side: 90 + 4 = 94 wide and 12 + 4 = 16 high. Wider padding
    // passes too.
    EXPECT_TRUE(fields[0].boxes[0].contains(QRect(18, 18, 94, 16)));
}

TEST(Cover, SolidBoxesOfOneColourAndNothingElseChanges) {
    const std::vector<CoveredField> fields = {{"PESEL", "", {QRect(2, 2, 5, 4)}},
                                              {"TEL", "", {QRect(10, 1, 3, 3), QRect(0, 8, 4, 2)}}};
    for (const QImage::Format format :
         {QImage::Format_RGB32, QImage::Format_ARGB32, QImage::Format_Grayscale8,
          QImage::Format_Indexed8, QImage::Format_RGB888}) {
        QImage image(16, 12, QImage::Format_RGB32);
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 16; ++x) image.setPixel(x, y, qRgb(x * 15, y * 20, 100));
        // Converted before covering, since greyscale and indexed formats alter the colours
        // themselves. The comparison below is with this converted image, so only changes made by
        // cover count.
        image = image.convertToFormat(format);
        const QImage out = cover(image, fields, Qt::black);
        ASSERT_EQ(out.size(), image.size());
        for (int y = 0; y < 12; ++y) {
            for (int x = 0; x < 16; ++x) {
                const QPoint p(x, y);
                const bool boxed = QRect(2, 2, 5, 4).contains(p) ||
                                   QRect(10, 1, 3, 3).contains(p) || QRect(0, 8, 4, 2).contains(p);
                if (boxed) {
                    // The mask drops the alpha byte, so black is judged by red, green and blue
                    // alone. Outside the boxes the full value is compared, alpha included.
                    EXPECT_EQ(out.pixel(p) & 0xffffff, 0u) << format << " " << x << "," << y;
                } else {
                    EXPECT_EQ(out.pixel(p), image.pixel(p)) << format << " " << x << "," << y;
                }
            }
        }
    }
}

TEST(Summary, KindsAndCountsInPolish) {
    const std::vector<CoveredField> fields = {
        {"PESEL", "", {}}, {"DANE_OSOBOWE", "", {}}, {"TEL", "", {}}, {"DANE_OSOBOWE", "", {}}};
    // Kinds keep the order of their first appearance, and a count is put in front only when a kind
    // repeats. The second DANE_OSOBOWE comes after TEL but is counted at the first one's place.
    EXPECT_EQ(kinds_summary(fields), "PESEL, 2 × DANE_OSOBOWE, TEL");
    EXPECT_EQ(kinds_summary({}), "");
    // Polish plurals depend on the last digits: 1 takes "pole", endings 2 to 4 take "pola" except
    // 12 to 14, and the rest take "pól". So 22 and 104 give "pola" while 12 and 14 give "pól".
    const std::vector<std::pair<std::size_t, const char*>> counts = {
        {0, "0 pól"},   {1, "1 pole"},  {2, "2 pola"},   {4, "4 pola"},  {5, "5 pól"},
        {12, "12 pól"}, {14, "14 pól"}, {22, "22 pola"}, {25, "25 pól"}, {104, "104 pola"}};
    for (const auto& [n, text] : counts) EXPECT_EQ(fields_count_text(n), text);
}

}  // namespace
}  // namespace kelvora::redaction
