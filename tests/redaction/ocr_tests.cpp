// Local OCR: words, boxes, lines and confidences from rendered text, on several threads.
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <future>

#include "core/executable_dir.h"
#include "redaction/ocr.h"
#include "rendering.h"

namespace kelvora::redaction {
namespace {

using testing::draw_lines;

// Runs the OCR engine over freshly drawn text and checks what comes back: words, boxes, line
// numbers, confidences, or an error text when reading fails. The tests draw with draw_lines and
// read with recognise, passing options just where the language or data folder matters. This
// registration runs during static initialisation, so the Qt application exists before the first
// test draws. The program folder is shared state that one test swaps and puts back.
const auto* const ENV = ::testing::AddGlobalTestEnvironment(new testing::GuiEnvironment);

// The pointer leads into result.words, so result must outlive it. The first exact match wins; null
// means the word was not read.
const OcrWord* word_with(const OcrResult& result, const std::string& text) {
    for (const OcrWord& w : result.words)
        if (w.text == text) return &w;
    return nullptr;
}

TEST(LocalOcr, ReadsPolishWordsWithTheirBoxesLinesAndConfidences) {
    const auto drawn = draw_lines({"Pacjentka: Zażółć Gęślą", "PESEL 85010112345"});
    const OcrResult result = recognise(drawn.image, {});
    ASSERT_TRUE(result.ok()) << result.error;
    const OcrWord* polish = word_with(result, "Zażółć");
    const OcrWord* number = word_with(result, "85010112345");
    ASSERT_NE(polish, nullptr) << plain_text(result.words);
    ASSERT_NE(number, nullptr) << plain_text(result.words);
    EXPECT_NE(polish->line, number->line);
    EXPECT_GT(number->confidence, 50.0f);
    EXPECT_LE(number->confidence, 100.0f);
    // The box read is the box drawn, give or take the font's side bearings.
    const QRect drawn_box = testing::box_of(drawn, "85010112345");
    EXPECT_TRUE(number->box.adjusted(-4, -4, 4, 4).contains(drawn_box))
        << number->box.x() << "," << number->box.y() << " " << number->box.width() << "x"
        << number->box.height();
    // Multiplying first keeps the whole-number division precise: a drawn width of 95 gives 855 /
    // 10 = 85, so at least 86 columns must overlap.
    EXPECT_GT((number->box & drawn_box).width(), drawn_box.width() * 9 / 10);
}

TEST(LocalOcr, ThreadsReadTheirOwnImagesAtTheSameTime) {
    const std::vector<std::string> texts = {"Glukoza 98", "Kreatynina 71", "Potas 4,4"};
    // Drawn here: the test's text drawing is not what runs side by side.
    std::vector<QImage> images;
    // The list is filled before any thread starts because the lambdas hold references into it, and
    // growing it later could move the images.
    for (int round = 0; round < 2; ++round)
        for (const std::string& text : texts) images.push_back(draw_lines({text}).image);
    std::vector<std::future<std::string>> reads;
    for (const QImage& image : images) {
        // The async policy forces a thread per image; the default one may defer the work to get(),
        // and the reads would then run one after another.
        reads.push_back(std::async(std::launch::async,
                                   [&image] { return plain_text(recognise(image, {}).words); }));
    }
    for (std::size_t k = 0; k < reads.size(); ++k) EXPECT_EQ(reads[k].get(), texts[k % 3]);
}

TEST(LocalOcr, FindsTheLanguageDataInTessdataBesideTheProgram) {
    // Under a name only the folder beside the program has: Tesseract's own folder lacks it.
    const QString installed = QStringLiteral("/usr/share/tesseract-ocr/5/tessdata/pol.traineddata");
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("tessdata")));
    ASSERT_TRUE(
        QFile::copy(installed, dir.filePath(QStringLiteral("tessdata/beside.traineddata"))));
    const std::filesystem::path before = kelvora::executable_dir();
    kelvora::set_executable_dir(dir.path().toStdString());
    OcrOptions options;
    options.languages = "beside";
    const OcrResult result = recognise(draw_lines({"Glukoza 98"}).image, options);
    // Put back before the ASSERT, which leaves the test on failure and would keep later tests
    // pointed at a temporary folder already deleted.
    kelvora::set_executable_dir(before);
    ASSERT_TRUE(result.ok()) << result.error;
    EXPECT_EQ(plain_text(result.words), "Glukoza 98");
}

TEST(LocalOcr, MissingLanguageDataAndEmptyImagesGiveAReasonNotACrash) {
    QTemporaryDir empty;
    OcrOptions options;
    options.data_dir = empty.path().toStdString();
    const OcrResult missing = recognise(draw_lines({"Tekst"}).image, options);
    EXPECT_FALSE(missing.ok());
    EXPECT_NE(missing.error.find("lokalnego OCR"), std::string::npos) << missing.error;
    // The thread's engine is built again for the right folder afterwards.
    EXPECT_TRUE(recognise(draw_lines({"Tekst"}).image, {}).ok());
    EXPECT_FALSE(recognise(QImage(), {}).ok());
}

TEST(LocalOcr, ABlankImageHasNoWords) {
    QImage blank(200, 80, QImage::Format_RGB32);
    blank.fill(Qt::white);
    const OcrResult result = recognise(blank, {});
    // Finding nothing still counts as a successful read, distinct from a failed one.
    ASSERT_TRUE(result.ok());
    EXPECT_TRUE(result.words.empty());
}

}  // namespace
}  // namespace kelvora::redaction
