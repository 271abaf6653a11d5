/*
 * Tests extract_file on PDFs: text when a document has enough of it, an image of the first page
 * when it looks like a scan, and nothing when it cannot be read. Documents come from PdfBuilder or
 * the hand-written builders, are stored in a scratch folder, and are extracted with a sink that
 * collects console lines. Those lines matter as much as the result, since they tell a refusal, a
 * detected scan and a shortened text apart. Two tests replace the shared PdfBudget and have to
 * restore it before other tests run.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "ai/extraction/extract.h"
#include "ai/extraction/text_utils.h"
#include "fixtures.h"

namespace kelvora::extraction::testing {
namespace {

std::string repeat_char(char c, std::size_t n) { return std::string(n, c); }

class PdfExtraction : public ::testing::Test {
  protected:
    TempDir dir;
    Console console;
};

TEST_F(PdfExtraction, TextComesBackPageByPageInReadingOrder) {
    // The middle page is empty, and the expected text has no blank line for it. The first page
    // alone is longer than the scan threshold.
    const std::string path =
        dir.put("wypis.pdf", PdfBuilder()
                                 .text_page({"Rozpoznanie: nadcisnienie tetnicze I10",
                                             "Zalecenia: kontrola cisnienia, dieta uboga w sól"})
                                 .empty_page(595, 842)
                                 .text_page({"Strona druga: cholesterol LDL 3,1 mmol/l"})
                                 .bytes());
    const ExtractResult result = extract_file(path, console.sink());
    ASSERT_TRUE(result.has_text());
    EXPECT_EQ(result.text,
              "Rozpoznanie: nadcisnienie tetnicze I10\n"
              "Zalecenia: kontrola cisnienia, dieta uboga w sól\n"
              "Strona druga: cholesterol LDL 3,1 mmol/l");
    EXPECT_TRUE(result.image.isNull());
    EXPECT_FALSE(console.has_line_starting("Błąd PDF"));
}

// The scan threshold counts the trimmed text of all pages together, the line break that
// ends each page included.
TEST_F(PdfExtraction, FewerThanFiftyCharactersCountAsScan) {
    struct Case {
        std::size_t first, second;
        bool scan;
    };
    // With the line break between the pages, 20 + 1 + 28 is 49 and counts as a scan, while 20 + 1
    // + 29 is 50 and counts as text. A single page has no inner break, so there the limit falls
    // between 49 and 50.
    for (const Case c :
         {Case{20, 28, true}, Case{20, 29, false}, Case{49, 0, true}, Case{50, 0, false}}) {
        SCOPED_TRACE(std::to_string(c.first) + "+" + std::to_string(c.second));
        PdfBuilder pdf;
        // White space around the whole text does not count.
        if (c.second > 0) {
            // The spaces stand only at the outer ends of the whole text, before the first page's
            // letters and after the last page's. Spaces next to the page break would lie inside
            // the text.
            pdf.text_page({"   " + repeat_char('a', c.first)});
            pdf.text_page({repeat_char('b', c.second) + "   "});
        } else {
            pdf.text_page({"   " + repeat_char('a', c.first) + "   "});
        }
        // Each round has its own console, so a scan message from an earlier one cannot satisfy the
        // check.
        Console lines;
        const ExtractResult result = extract_file(dir.put("prog.pdf", pdf.bytes()), lines.sink());
        if (c.scan) {
            ASSERT_TRUE(result.has_image());
            EXPECT_TRUE(result.text.empty());
            EXPECT_TRUE(
                lines.has_line_starting("[DATA AGENT] Wykryto skan PDF. Zwracam jako obraz."));
        } else {
            ASSERT_TRUE(result.has_text());
            // The count confirms that the outer spaces were trimmed and that the page break
            // remained as one character.
            EXPECT_EQ(detail::count_code_points(result.text),
                      c.first + c.second + (c.second > 0 ? 1 : 0));
        }
    }
}

TEST_F(PdfExtraction, ScanOfSeveralPagesGivesFirstPageAt200Dpi) {
    // The pages differ in both colour and orientation, so the size and the centre pixel each show
    // which one was rendered.
    const std::string path = dir.put(
        "skan.PDF",
        PdfBuilder().image_page({255, 0, 0}, 144, 72).image_page({0, 0, 255}, 72, 144).bytes());
    const ExtractResult result = extract_file(path, console.sink());
    ASSERT_TRUE(result.has_image());
    // 144 points are 2 inches, hence 400 pixels, and 72 points give 200.
    EXPECT_EQ(result.image.width(), 400);  // 2 in at 200 dpi
    EXPECT_EQ(result.image.height(), 200);
    EXPECT_EQ(result.image.pixelColor(200, 100), QColor(255, 0, 0));
    // Compares the whole list, so any further console line would fail the test too.
    EXPECT_EQ(console.lines,
              std::vector<std::string>{"[DATA AGENT] Wykryto skan PDF. Zwracam jako obraz."});
}

TEST_F(PdfExtraction, AbsurdPageSizeIsRenderedWithinThePixelBudget) {
    // At 200 dpi this page would be 40000 x 20000 pixels, or 800 million, so the resolution has to
    // be lowered.
    const std::string path = dir.put("plakat.pdf", PdfBuilder().empty_page(14400, 7200).bytes());
    const ExtractResult result = extract_file(path, console.sink());
    ASSERT_TRUE(result.has_image());
    const auto pixels = static_cast<std::size_t>(result.image.width()) *
                        static_cast<std::size_t>(result.image.height());
    EXPECT_LE(pixels, MAX_SCAN_PIXELS);
    // The lower bound demands that the budget is really used: a tiny image would pass the upper
    // one as well.
    EXPECT_GT(pixels, MAX_SCAN_PIXELS / 2);
    // Both sides must shrink by the same factor; the tolerance leaves room for rounding to whole
    // pixels.
    EXPECT_NEAR(static_cast<double>(result.image.width()) / result.image.height(), 2.0, 0.01);
}

TEST_F(PdfExtraction, DocumentWithoutPagesGivesNothingQuietly) {
    // A builder without pages writes a valid page tree with a count of 0, so opening succeeds and
    // there is simply nothing to render.
    const std::string path = dir.put("puste.pdf", PdfBuilder().bytes());
    const ExtractResult result = extract_file(path, console.sink());
    EXPECT_TRUE(result.is_nothing());
    EXPECT_FALSE(console.has_line_starting("Błąd PDF"));
    EXPECT_FALSE(console.has_line_starting("[DATA AGENT]"));
}

TEST_F(PdfExtraction, PasswordProtectedGivesNothingWithConsoleLine) {
    // The text has 60 characters, enough to come back as text if the document could be opened.
    const std::string plain =
        PdfBuilder()
            .text_page({"Tajne wyniki badan laboratoryjnych pacjenta, morfologia krwi"})
            .bytes();
    write_encrypted_pdf(plain, dir.file("haslo.pdf"), "tajne", "wlasciciel");
    const ExtractResult result = extract_file(dir.file("haslo.pdf").string(), console.sink());
    EXPECT_TRUE(result.is_nothing());
    EXPECT_TRUE(console.has_line_starting("Błąd PDF: "));
}

// Encrypted with only an owner password, the file opens in every viewer without a prompt.
TEST_F(PdfExtraction, EncryptedWithEmptyUserPasswordIsRead) {
    // At 64 characters this is above the scan threshold; a shorter text would come back as an
    // image and hide whether decryption worked.
    const std::string text = "Wyniki badan laboratoryjnych pacjenta, morfologia krwi obwodowej";
    write_encrypted_pdf(PdfBuilder().text_page({text}).bytes(), dir.file("zabezp.pdf"), "",
                        "wlasciciel");
    const ExtractResult result = extract_file(dir.file("zabezp.pdf").string(), console.sink());
    ASSERT_TRUE(result.has_text());
    EXPECT_EQ(result.text, text);
}

TEST_F(PdfExtraction, UnreadableFilesGiveNothingWithConsoleLine) {
    struct Case {
        const char* name;
        std::string bytes;
    };
    // All these bytes are stored under a .pdf name, so even the ones that begin like a ZIP archive
    // must end with the PDF error line.
    const std::vector<Case> cases = {
        {"empty", ""},
        {"garbage", "to nie jest plik PDF, tylko zwykly tekst\x01\x02\xff"},
        {"header only", "%PDF-1.7\n"},
        {"docx renamed", std::string("PK\x03\x04", 4) + std::string(200, '\0')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Console lines;
        const ExtractResult result = extract_file(dir.put("zly.pdf", c.bytes), lines.sink());
        EXPECT_TRUE(result.is_nothing());
        EXPECT_TRUE(lines.has_line_starting("Błąd PDF: "));
    }
    Console lines;
    // The file was never written: a path that cannot be opened is reported in the same way as
    // damaged content.
    EXPECT_TRUE(extract_file(dir.file("brak.pdf").string(), lines.sink()).is_nothing());
    EXPECT_TRUE(lines.has_line_starting("Błąd PDF: "));
}

TEST_F(PdfExtraction, MissingCrossReferenceTableIsRepaired) {
    std::string bytes =
        PdfBuilder()
            .text_page({"Badanie EKG: rytm zatokowy miarowy, czestosc 72/min, bez zmian"})
            .bytes();
    bytes.resize(bytes.rfind("xref"));
    const ExtractResult result = extract_file(dir.put("bez_xref.pdf", bytes), console.sink());
    // The text has 62 characters, so a successfully repaired document returns it as text and not
    // as a scan.
    ASSERT_TRUE(result.has_text());
    EXPECT_EQ(result.text, "Badanie EKG: rytm zatokowy miarowy, czestosc 72/min, bez zmian");
}

// Cut at every length, the file must never crash the reader or reach stderr unannounced.
TEST_F(PdfExtraction, TruncatedAtAnyLengthNeverCrashes) {
    const std::string bytes = PdfBuilder()
                                  .text_page({"Pierwsza strona z tekstem wystarczajaco dluga"})
                                  .image_page({0, 128, 0}, 100, 100)
                                  .bytes();
    ::testing::internal::CaptureStderr();
    // Steps of 13 bytes, starting with an empty file, place cuts inside the header, objects,
    // streams and trailer.
    for (std::size_t length = 0; length < bytes.size(); length += 13) {
        SCOPED_TRACE(length);
        Console lines;
        const ExtractResult result =
            extract_file(dir.put("obciety.pdf", bytes.substr(0, length)), lines.sink());
        // Which kind of result a given cut yields is left open. Whatever kind is reported must
        // carry its content.
        if (result.has_text()) {
            EXPECT_FALSE(result.text.empty());
        }
        if (result.has_image()) {
            EXPECT_FALSE(result.image.isNull());
        }
    }
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

// A page tree that reuses one subtree declared 10^9 pages in under 2 KB, and every one was
// read, for hours, memory growing. Pages and text are bounded and the console says so.
TEST_F(PdfExtraction, PagesAndTextAreBounded) {
    struct Case {
        const char* name;
        int levels, fanout, lines;
        std::string line;
        std::string console_start;
        std::size_t max_text;
    };
    const std::string long_line(90, 'x');
    // In the first case a page gives 18 bytes with its line break, and sizeof adds one for the
    // terminator, so the bound lies slightly above what the page limit allows. In the second, 60
    // lines of 91 bytes make 5460 a page; 8 MB is full after about 1,500 pages, before the limit
    // of 2000 pages is reached.
    const std::vector<Case> cases = {
        {"a billion short pages", 9, 10, 1, "Strona z wynikiem",
         "[DATA AGENT] PDF deklaruje 1000000000 stron; odczytano tylko pierwsze 2000.",
         MAX_PDF_PAGES * (sizeof "Strona z wynikiem\n")},
        {"long pages", 6, 10, 60, long_line, "[DATA AGENT] Tekst PDF przekracza 8 MB; odczytano",
         MAX_PDF_TEXT_BYTES},
    };
    // These end by their page and text limits, not by the clock, however slow the machine: a
    // sanitizer build on two busy cores takes more than the 20 s of the long pages.
    struct Unhurried {
        // Initialised before the constructor body runs, so it holds the budget that was in force.
        // The destructor puts it back even when an ASSERT leaves the test early.
        PdfBudget normal = pdf_budget();
        Unhurried() {
            PdfBudget b = normal;
            b.time = std::chrono::minutes(10);
            set_pdf_budget(b);
        }
        ~Unhurried() { set_pdf_budget(normal); }
    } unhurried;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bytes = reused_page_tree_pdf(c.levels, c.fanout, c.line, c.lines);
        // Only the single-line document is small enough for this check; sixty long lines alone
        // take more than 2 KB.
        if (c.lines == 1) {
            ASSERT_LT(bytes.size(), 2048u);
        }
        Console lines;
        const ExtractResult result = extract_file(dir.put("drzewo.pdf", bytes), lines.sink());
        ASSERT_TRUE(result.has_text());
        EXPECT_TRUE(result.text.starts_with(c.line));
        EXPECT_LE(result.text.size(), c.max_text);
        // More than half of the maximum must be there, so reading went on up to the limit and did
        // not stop early.
        EXPECT_GT(result.text.size(), c.max_text / 2);
        EXPECT_TRUE(lines.has_line_starting(c.console_start));
        EXPECT_FALSE(lines.has_line_starting("Błąd PDF"));
    }
}

// Tiny hostile documents, each a few kilobytes: the limits of memory, time and text end them
// with a Polish reason instead of exhausting the machine.
TEST_F(PdfExtraction, HostileDocumentsEndWithinTheBudget) {
    struct Case {
        const char* name;
        std::string bytes;
        PdfBudget budget;
        std::string console_start;
        std::string refusal_part;  // empty: text comes back (cut at the text limit)
    };
    const PdfBudget normal = pdf_budget();
    // Arguments follow the order of PdfBudget's fields: memory in bytes, time, then text in bytes.
    const auto with = [&](std::size_t memory, int seconds, std::size_t text) {
        return PdfBudget{memory, std::chrono::seconds(seconds), text};
    };
    const std::string text_leaf = "BT /F1 10 Tf 40 800 Td (Ala ma kota i psa) Tj ET";
    // Each case is meant to meet one particular limit. The image has 32000 x 32000 = 1024 million
    // pixels, the number its message quotes. The forms double at each level, so 21, 40 and 31
    // levels draw their leaf 2^20, 2^39 and 2^30 times. In the last case the leaf has 17 letters
    // and spaces, so fewer than a thousand repeats fill the 16 kB.
    const std::vector<Case> cases = {
        {"JPEG 2000 of 32000 x 32000 pixels", jpx_image_pdf(32000), normal,
         "Błąd PDF: dokument jest zbyt duży lub zbyt złożony (obraz JPEG 2000 ma 1024 mln",
         "zbyt duży lub zbyt złożony"},
        {"a form shown 2^20 times, over the memory", repeated_form_pdf(21, text_leaf),
         with(64u << 20, 60, MAX_PDF_TEXT_BYTES),
         "Błąd PDF: dokument jest zbyt duży lub zbyt złożony (potrzebował więcej niż 64 MB",
         "potrzebował więcej niż 64 MB pamięci"},
        {"shapes drawn 2^39 times, over the time",
         repeated_form_pdf(40, "0 0 m 9 9 l S 1 1 9 9 re f"),
         with(normal.memory_bytes, 1, MAX_PDF_TEXT_BYTES),
         "Błąd PDF: dokument jest zbyt duży lub zbyt złożony (odczyt trwał dłużej niż 1 s)",
         "odczyt trwał dłużej niż 1 s"},
        {"a form shown 2^30 times, over the text within its one page",
         repeated_form_pdf(31, text_leaf), with(normal.memory_bytes, 60, 16u << 10),
         "[DATA AGENT] Tekst PDF przekracza 16 kB; odczytano 1 z 1 stron.", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_LT(c.bytes.size(), 12u * 1024u);
        set_pdf_budget(c.budget);
        Console lines;
        const ExtractResult result = extract_file(dir.put("wrogi.pdf", c.bytes), lines.sink());
        // Restored straight after the call and before the checks, because a failing ASSERT_TRUE
        // returns from the test and would leave the small budget to those that follow.
        set_pdf_budget(normal);
        EXPECT_TRUE(lines.has_line_starting(c.console_start));
        // Running out of text budget is not a refusal: the part read so far is returned and the
        // refusal stays empty. Memory, time and image size give no content, only a reason.
        if (c.refusal_part.empty()) {
            ASSERT_TRUE(result.has_text());
            EXPECT_TRUE(result.text.starts_with("Ala ma kota i psa"));
            EXPECT_LE(result.text.size(), c.budget.text_bytes);
            EXPECT_TRUE(result.refusal.empty());
        } else {
            EXPECT_TRUE(result.is_nothing());
            EXPECT_NE(result.refusal.find(c.refusal_part), std::string::npos) << result.refusal;
        }
    }
}

// A page of 1 x 10^8 points fits the pixel budget at a lowered resolution, but one side would
// still be tens of millions of pixels long.
TEST_F(PdfExtraction, ScanRenderingIsBoundedOnEachSide) {
    // The sides are strings because bare_page_pdf puts them into the file as they are. At 200 dpi,
    // 100000000 points would be about 278 million pixels; the last pair is about 8 x 40000, narrow
    // but still long.
    for (const auto& [width, height] :
         {std::pair{"1", "100000000"}, std::pair{"100000000", "1"}, std::pair{"3", "14400"}}) {
        SCOPED_TRACE(height);
        const ExtractResult result =
            extract_file(dir.put("pasek.pdf", bare_page_pdf(width, height)), console.sink());
        ASSERT_TRUE(result.has_image());
        EXPECT_LE(result.image.width(), MAX_SCAN_SIDE);
        EXPECT_LE(result.image.height(), MAX_SCAN_SIDE);
        // Scaling the long side down would take the short one below a single pixel, so it must be
        // held at one or more.
        EXPECT_GE(std::min(result.image.width(), result.image.height()), 1);
    }
}

TEST_F(PdfExtraction, MuPdfMessagesGoToTheConsoleNotStderr) {
    std::string bytes = PdfBuilder().text_page({"Tekst strony"}).bytes();
    // The keyword and its line break are ten characters, so this replaces the first digit of the
    // offset and keeps the file's length.
    bytes.replace(bytes.find("startxref\n") + 10, 1, "9");  // a wrong xref offset
    ::testing::internal::CaptureStderr();
    (void)extract_file(dir.put("uszk.pdf", bytes), console.sink());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    // The page's text is too short to count as text, but the result is not the point: MuPDF
    // complains about the offset, and that message must arrive through the sink with its prefix.
    EXPECT_TRUE(console.has_line_starting("[MuPDF] "));
}

}  // namespace
}  // namespace kelvora::extraction::testing
