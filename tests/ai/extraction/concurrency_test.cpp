/*
 * Runs extract_file on several threads at once and checks that the calls do not disturb each
 * other. The first test mixes four kinds of input across its workers and compares each outcome
 * with a known one; the second counts the lines the default console prints. The input files are
 * written before the threads start and only read afterwards, and the totals are asserted once all
 * workers have been joined.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "ai/extraction/extract.h"
#include "fixtures.h"

namespace kelvora::extraction::testing {
namespace {

// Workers extract at the same time, each with its own MuPDF context; every result must match
// the one a lone call gives.
TEST(ConcurrentExtraction, ThreadsExtractingAtOnceGetTheSameResults) {
    TempDir dir;
    std::vector<std::string> lines;
    for (int i = 0; i < 30; ++i) lines.push_back("Wiersz numer " + std::to_string(i) + " wypisu");
    const std::string text_pdf = dir.put("tekst.pdf", PdfBuilder().text_page(lines).bytes());
    const std::string scan_pdf =
        dir.put("skan.pdf", PdfBuilder().image_page({10, 200, 30}, 72, 72).bytes());
    const std::string broken_pdf = dir.put("zly.pdf", "%PDF-1.4\n1 0 obj << /Type");
    write_zip(dir.file("d.docx"), docx_entries(docx_paragraph("Akapit z dokumentu Word")));
    const std::string docx = dir.file("d.docx").string();

    const ExtractResult text_expected = extract_file(text_pdf, [](const std::string&) {});
    ASSERT_TRUE(text_expected.has_text());

    constexpr int THREADS = 8;
    constexpr int ROUNDS = 6;
    // The workers write to nothing else in common: the expected text is only read and each thread
    // has its own sink, so no lock is needed.
    std::atomic<int> mismatches{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < THREADS; ++t) {
        workers.emplace_back([&, t] {
            std::vector<std::string> console;
            const ConsoleLine sink = [&console](const std::string& l) { console.push_back(l); };
            for (int round = 0; round < ROUNDS; ++round) {
                // Adding the round to the thread number makes different kinds overlap: in round 0
                // threads 0 to 7 take cases 0, 1, 2, 3, 0, 1, 2, 3, and in round 1 each moves on
                // by one. Of the 48 calls, each kind gets 12.
                switch ((t + round) % 4) {
                    case 0:
                        if (extract_file(text_pdf, sink).text != text_expected.text) ++mismatches;
                        break;
                    case 1: {
                        const ExtractResult r = extract_file(scan_pdf, sink);
                        // A 72-point page is one inch wide, so 200 pixels means 200 dpi.
                        // has_image() is tested first so that the image is read only when there is
                        // one.
                        if (!r.has_image() || r.image.width() != 200 ||
                            r.image.pixelColor(100, 100) != QColor(10, 200, 30))
                            ++mismatches;
                        break;
                    }
                    case 2:
                        if (!extract_file(broken_pdf, sink).is_nothing()) ++mismatches;
                        break;
                    default:
                        if (extract_file(docx, sink).text != "Akapit z dokumentu Word")
                            ++mismatches;
                }
            }
        });
    }
    for (std::thread& worker : workers) worker.join();
    EXPECT_EQ(mismatches.load(), 0);
}

// The default console writes whole lines from every thread.
TEST(ConcurrentExtraction, DefaultConsoleIsSafeFromManyThreads) {
    TempDir dir;
    const std::string broken = dir.put("zly.pdf", "nie PDF");
    ::testing::internal::CaptureStdout();
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t)
        workers.emplace_back([&] {
            for (int i = 0; i < 5; ++i) (void)extract_file(broken);
        });
    for (std::thread& worker : workers) worker.join();
    const std::string out = ::testing::internal::GetCapturedStdout();
    std::size_t failures = 0;
    for (std::size_t pos = out.find("Błąd PDF: "); pos != std::string::npos;
         pos = out.find("Błąd PDF: ", pos + 1)) {
        // Output of another thread breaking into a line would put something other than a newline
        // before the prefix.
        EXPECT_TRUE(pos == 0 || out[pos - 1] == '\n');
        ++failures;
    }
    // 4 threads with 5 calls each, one message per call.
    EXPECT_EQ(failures, 20u);
}

}  // namespace
}  // namespace kelvora::extraction::testing
