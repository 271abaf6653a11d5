// kelvora-redact: covers the identifiers of one image (PNG, JPEG, BMP, WebP) with solid boxes
// and writes the covered image at the same size; prints the kinds and boxes it covered.
#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/command_line.h"
#include "redaction/redactor.h"

namespace {

constexpr const char* USAGE =
    "Użycie: kelvora-redact [--kind screenshot|page] [--tessdata FOLDER] WEJŚCIE WYJŚCIE\n"
    "  WEJŚCIE: obraz PNG, JPEG, BMP lub WebP\n"
    "  WYJŚCIE: obraz z zakrytymi danymi osobowymi, ten sam rozmiar (format z rozszerzenia)\n"
    "  --kind:     rodzaj obrazu (zrzut ekranu lub strona); domyślnie rozpoznawany\n"
    "  --tessdata: folder z plikiem pol.traineddata\n";

// Checked twice: against the format found in the input's bytes and against the output's
// lower-cased suffix, where both "jpg" and "jpeg" can turn up.
const QList<QByteArray> FORMATS = {"png", "jpeg", "jpg", "bmp", "webp"};

QString q(const std::string& s) { return QString::fromStdString(s); }

// Gives back 1 so that a caller can report and leave in one statement; mistakes on the command
// line leave with 2 instead.
int fail(const std::string& message) {
    std::fprintf(stderr, "Błąd: %s\n", message.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    // Has to exist before applicationDirPath() is called below.
    QCoreApplication app(argc, argv);
    const std::vector<std::string> args = kelvora::platform::utf8_arguments(argc, argv);
    kelvora::redaction::RedactOptions options;
    std::vector<std::string> files;
    for (std::size_t k = 1; k < args.size(); ++k) {
        const std::string& arg = args[k];
        if (arg == "-h" || arg == "--help") {
            std::fputs(USAGE, stdout);
            return 0;
        }
        // An option standing last has no value to take, so it falls through to the unknown-option
        // branch. With "--kind page a.png b.png", k moves from 1 to 2 for "page", and the loop
        // goes on at "a.png".
        if ((arg == "--kind" || arg == "--tessdata") && k + 1 < args.size()) {
            const std::string& value = args[++k];
            if (arg == "--tessdata") {
                options.data_dir = value;
            } else if (value == "screenshot") {
                options.kind = kelvora::redaction::ImageKind::Screenshot;
            } else if (value == "page") {
                options.kind = kelvora::redaction::ImageKind::Page;
            } else {
                std::fprintf(stderr, "Błąd: nieznany rodzaj obrazu \"%s\".\n%s", value.c_str(),
                             USAGE);
                return 2;
            }
        } else if (!arg.empty() && arg[0] == '-') {
            std::fprintf(stderr, "Błąd: nieznana opcja \"%s\".\n%s", arg.c_str(), USAGE);
            return 2;
        } else {
            // Order alone tells input from output. An empty argument also lands here and counts as
            // a file.
            files.push_back(arg);
        }
    }
    if (files.size() != 2) {
        std::fputs(USAGE, stderr);
        return 2;
    }
    // A package carries the language data beside the program.
    if (options.data_dir.empty()) {
        // The folder is taken only if it holds the Polish data; otherwise data_dir stays empty
        // when it reaches find_identifiers.
        const QString beside = QCoreApplication::applicationDirPath() + "/tessdata";
        if (QFileInfo::exists(beside + "/pol.traineddata"))
            options.data_dir = QDir::toNativeSeparators(beside).toStdString();
    }

    const QString in = q(files[0]);
    const QString out = q(files[1]);
    if (!QFileInfo(in).isFile()) return fail("plik \"" + files[0] + "\" nie istnieje.");
    QImageReader reader(in);
    // The bytes decide, not the name: a PNG saved as "scan.jpg" is read as PNG. An unrecognised
    // file gives an empty format, which the list refuses.
    reader.setDecideFormatFromContent(true);
    const QByteArray format = reader.format().toLower();
    if (!FORMATS.contains(format))
        return fail("plik \"" + files[0] + "\" nie jest obrazem PNG, JPEG, BMP ani WebP.");
    const QImage image = reader.read();
    if (image.isNull())
        return fail("nie udało się odczytać obrazu \"" + files[0] + "\" (plik uszkodzony?).");
    // Only the part after the last dot counts, so "scan.v2.JPG" gives "jpg" and a name without a
    // dot is refused. Checking here ends a bad call before the detection runs.
    const QByteArray out_format = QFileInfo(out).suffix().toLower().toUtf8();
    if (!FORMATS.contains(out_format))
        return fail("nieznany format wyniku \"" + files[1] +
                    "\" (rozszerzenie .png, .jpg, .bmp lub .webp).");

    // A failed detection must end the run before the writer is reached, or an image with nothing
    // covered could pass for a finished one. Finding no fields is not a failure: the image is
    // still written.
    const kelvora::redaction::Redaction found =
        kelvora::redaction::find_identifiers(image, options);
    if (!found.ok()) return fail(found.error);
    const QImage covered = kelvora::redaction::cover(image, found.fields);
    QImageWriter writer(out, out_format == "jpg" ? QByteArray("jpeg") : out_format);
    if (!writer.write(covered)) return fail("nie udało się zapisać obrazu \"" + files[1] + "\".");

    // Kinds and boxes only: the identifiers themselves are never printed.
    for (const auto& field : found.fields) {
        // One line per field, with its boxes as x,y,width,height: a 30 by 12 box at (5, 8) adds "
        // 5,8,30,12".
        std::string line = field.kind;
        for (const QRect& box : field.boxes) {
            line += ' ' + std::to_string(box.x()) + ',' + std::to_string(box.y()) + ',' +
                    std::to_string(box.width()) + ',' + std::to_string(box.height());
        }
        std::printf("%s\n", line.c_str());
    }
    std::string summary = "Zakryto " + kelvora::redaction::fields_count_text(found.fields.size());
    if (!found.fields.empty())
        summary += " (" + kelvora::redaction::kinds_summary(found.fields) + ")";
    std::printf("%s\n", summary.c_str());
    return 0;
}
