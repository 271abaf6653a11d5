// kelvora-redact as a subprocess: every input format, the covered image at the same size, the
// kinds and boxes on standard output, Polish reasons for bad files.
#include <gtest/gtest.h>
#include <QFile>
#include <QImageReader>
#include <QProcess>
#include <QTemporaryDir>

#include "rendering.h"

namespace {

// googletest takes ownership of the environment and sets it up before the first test. Registering
// it in a namespace-scope initializer puts it in place before the test run starts.
const auto* const ENV = ::testing::AddGlobalTestEnvironment(new kelvora::testing::GuiEnvironment);

struct ToolRun {
    int code = -1;
    std::string out, err;
};

ToolRun run_tool(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral(KELVORA_REDACT_PATH), args);
    p.waitForFinished(120000);
    // A crashed tool reports -1, a code that no case here expects, so a crash cannot pass for an
    // orderly refusal with code 1 or 2.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            p.readAllStandardOutput().toStdString(), p.readAllStandardError().toStdString()};
}

TEST(RedactTool, CoversEveryInputFormatAtTheSameSize) {
    QTemporaryDir dir;
    kelvora::testing::TextStyle style;
    style.pixel_size = 14;
    const auto drawn =
        kelvora::testing::draw_lines({"Pacjent: Jan Kowalski  PESEL: 85010112345"}, style);
    const QRect pesel = kelvora::testing::box_of(drawn, "85010112345");
    for (const char* format : {"png", "jpg", "bmp", "webp"}) {
        SCOPED_TRACE(format);
        const QString in = dir.filePath(QStringLiteral("wejście.") + format);
        // A null format lets Qt choose the encoder from the suffix; "jpg" names its encoder
        // outright. The non-ASCII letter in the file name goes through the tool's argument and
        // path handling too.
        ASSERT_TRUE(drawn.image.save(in, format == std::string("jpg") ? "JPEG" : nullptr, 95));
        // The result is PNG for every input format, so no lossy encoding can shift the black that
        // the pixel checks compare exactly.
        const QString out = dir.filePath(QStringLiteral("wynik.png"));
        const ToolRun r = run_tool({in, out});
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_NE(r.out.find("PESEL "), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("Zakryto "), std::string::npos) << r.out;
        // The identifiers themselves never reach the terminal.
        EXPECT_EQ(r.out.find("85010112345"), std::string::npos);
        EXPECT_EQ(r.out.find("Kowalski"), std::string::npos);
        const QImage covered(out);
        ASSERT_FALSE(covered.isNull());
        EXPECT_EQ(covered.size(), drawn.image.size());
        // The PESEL's middle is under the box, in one colour.
        EXPECT_EQ(covered.pixel(pesel.center()) & 0xffffff, 0u);
        // One pixel inside the left edge too: a box that begins late and shows part of the first
        // digit would pass at the centre alone. The mask drops the alpha byte, so 0 means black.
        EXPECT_EQ(covered.pixel(pesel.left() + 1, pesel.center().y()) & 0xffffff, 0u);
    }
}

TEST(RedactTool, BadFilesAndArgumentsGiveAPolishReason) {
    QTemporaryDir dir;
    const QString text = dir.filePath(QStringLiteral("notatka.png"));
    {
        // The inner block closes the file, and so flushes it, before the tool opens it. The name
        // ends in .png but the content is text, so the refusal must come from the content.
        QFile f(text);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("to nie jest obraz\n");
    }
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(Qt::white);
    const QString good = dir.filePath(QStringLiteral("dobry.png"));
    ASSERT_TRUE(image.save(good));
    const QString broken = dir.filePath(QStringLiteral("urwany.png"));
    {
        QFile in(good), out(broken);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        // 40 bytes hold the 8-byte PNG signature and the 25-byte IHDR chunk, then break off 7
        // bytes into what follows. The file is still recognised as PNG, and only decoding it
        // fails.
        out.write(in.readAll().left(40));
    }
    struct Case {
        QStringList args;
        int code;
        const char* reason;
    };
    // Code 1 stands for a file, format or OCR failure, code 2 for a command line that makes no
    // sense. The "--tessdata" case points at a directory without language data, so it is the OCR
    // that fails.
    const std::vector<Case> cases = {
        {{text, dir.filePath("a.png")}, 1, "nie jest obrazem PNG, JPEG, BMP ani WebP"},
        {{dir.filePath("brak.png"), dir.filePath("a.png")}, 1, "nie istnieje"},
        {{broken, dir.filePath("a.png")}, 1, "nie udało się odczytać obrazu"},
        {{good, dir.filePath("a.txt")}, 1, "nieznany format wyniku"},
        {{good, dir.filePath("brak/a.png")}, 1, "nie udało się zapisać obrazu"},
        {{good}, 2, "Użycie: kelvora-redact"},
        {{"--kind", "plakat", good, dir.filePath("a.png")}, 2, "nieznany rodzaj obrazu"},
        {{"--tessdata", dir.path(), good, dir.filePath("a.png")}, 1, "lokalnego OCR"},
    };
    for (const Case& c : cases) {
        const ToolRun r = run_tool(c.args);
        EXPECT_EQ(r.code, c.code) << c.args.join(' ').toStdString();
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
    }
    // An image with nothing to cover is written unchanged.
    const QString out = dir.filePath(QStringLiteral("pusty.bmp"));
    const ToolRun r = run_tool({good, out});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("Zakryto 0 pól"), std::string::npos) << r.out;
    // The BMP may load in another pixel format, which alone could make the comparison fail, so it
    // is brought to the format of the drawn image first.
    EXPECT_EQ(QImage(out).convertToFormat(QImage::Format_RGB32), image);
}

}  // namespace
