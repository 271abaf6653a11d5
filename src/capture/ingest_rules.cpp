/*
 * Copies the clipboard into a plain snapshot, then turns that snapshot into at most one gallery
 * item with a digest and a source name. read_clipboard does the first half and may leave an image
 * encoded; examine_clipboard does the second from the snapshot alone, which lets the halves run on
 * different threads. The steps of the search fill one AttemptOutcome, and the first to set found
 * or stop ends it. The caller keeps the last digest and passes it in: text and images equal to it
 * are passed over, while a file is not compared.
 */
#include "capture/ingest_rules.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QFileInfo>
#include <QImageReader>
#include <array>
#include <exception>
#include <string>

#include "ai/extraction/text_utils.h"
#include "ai/local_data_agent.h"
#include "platform/clipboard.h"
#include "privacy/utils_rodo.h"

namespace kelvora::capture {

namespace {

QString hex_md5(QCryptographicHash& hash) { return QString::fromLatin1(hash.result().toHex()); }

// one_of compares whole strings exactly, so an entry has to be spelled as lower_extension returns
// it, with the dot.
const std::array<const char*, 5> IMAGE_EXTENSIONS = {".jpg", ".png", ".bmp", ".jpeg", ".webp"};
const std::array<const char*, 6> DOCUMENT_EXTENSIONS = {".pdf", ".docx", ".txt",
                                                        ".md",  ".py",   ".json"};

template <std::size_t N>
bool one_of(const std::string& ext, const std::array<const char*, N>& list) {
    for (const char* e : list)
        if (ext == e) return true;
    return false;
}

// Step a for the first copied file. Empty when the file gives nothing and the search goes on.
void examine_file(const QString& path, const std::shared_ptr<LocalDataAgent>& agent,
                  AttemptOutcome& out) {
    const QFileInfo info(path);
    const QString name = info.fileName();
    const std::string ext = extraction::detail::lower_extension(path.toStdString());
    // Taken from the path, not the contents: a file edited in place keeps its digest.
    const QString digest = path_digest(path);

    if (one_of(ext, IMAGE_EXTENSIONS)) {
        QImageReader reader(path);
        // Has to be set before read(), which allocates the picture. An image over the cap comes
        // back null and takes the same branch as a damaged file.
        reader.setAllocationLimit(MAX_IMAGE_FILE_MEGABYTES);
        QImage image = reader.read();
        if (image.isNull()) {
            // The Part's rule: an image file that cannot be opened ends the search.
            out.stop = true;
            out.warning =
                QStringLiteral("Nie można otworzyć obrazu %1: %2").arg(name, reader.errorString());
            return;
        }
        out.found =
            IngestFound{GalleryItem(std::move(image)), digest, QStringLiteral("Plik Obrazu")};
        return;
    }
    if (one_of(ext, DOCUMENT_EXTENSIONS)) {
        // With no agent, or when extraction gives neither an image nor text, control falls through
        // to the placeholder item below, so a document still yields something.
        if (agent) {
            out.console.push_back(QStringLiteral("[Smart Ingest] Próba ekstrakcji tekstu z: ") +
                                  path);
            extraction::ExtractResult result = agent->extract_text_from_file(path.toStdString());
            // A refusal does not end the step: the warning can go out together with an item, if
            // only the placeholder.
            if (!result.refusal.empty())
                out.warning = name + QStringLiteral(": ") + QString::fromStdString(result.refusal);
            // The image is tried first, so a result with both an image and text becomes an image
            // item and its text is not used.
            if (result.has_image()) {
                out.found = IngestFound{GalleryItem(std::move(result.image)), digest,
                                        QStringLiteral("Skan PDF (Obraz)")};
                return;
            }
            if (result.has_text() && !result.text.empty()) {
                // The heading is joined on before clean_text runs, so the file name passes through
                // the same cleaning as the contents.
                const std::string content =
                    "--- TREŚĆ PLIKU: " + name.toStdString() + " ---\n\n" + result.text;
                out.found = IngestFound{
                    GalleryItem(QString::fromStdString(kelvora::clean_text(content))), digest,
                    QStringLiteral("Treść ") + QString::fromStdString(ext).toUpper()};
                return;
            }
        }
        out.found = IngestFound{GalleryItem(QStringLiteral("PLIK: %1 (Brak podglądu)").arg(name)),
                                digest, QStringLiteral("Plik (Ścieżka)")};
        return;
    }
    out.found =
        IngestFound{GalleryItem(QStringLiteral("PLIK: ") + name), digest, QStringLiteral("Plik")};
}

}  // namespace

std::optional<QString> image_digest(const QImage& image) {
    if (image.isNull()) return std::nullopt;
    QCryptographicHash hash(QCryptographicHash::Md5);
    // Bits rounded up to whole bytes: 3 pixels of 24 bits are 72 bits, (72 + 7) / 8 = 9 bytes,
    // though QImage stores that row in 12. The width is widened before multiplying so that the
    // product cannot overflow an int.
    const qsizetype row_bytes = (static_cast<qsizetype>(image.width()) * image.depth() + 7) / 8;
    for (int y = 0; y < image.height(); ++y)
        hash.addData(
            QByteArrayView(reinterpret_cast<const char*>(image.constScanLine(y)), row_bytes));
    return hex_md5(hash);
}

QString text_digest(const QString& text) {
    QCryptographicHash hash(QCryptographicHash::Md5);
    hash.addData(text.toUtf8());
    return hex_md5(hash);
}

QString path_digest(const QString& path) { return text_digest(path); }

QImage ClipboardImage::decode() const {
    // A decoded image wins over encoded bytes; with neither, the null image is returned.
    if (!image.isNull() || encoded.isEmpty()) return image;
    QBuffer buffer;
    // QBuffer takes new data only while closed, so this comes before open().
    buffer.setData(encoded);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "png");
    reader.setAllocationLimit(MAX_IMAGE_FILE_MEGABYTES);
    return reader.read();
}

ClipboardSnapshot read_clipboard(const platform::Clipboard& clipboard) {
    ClipboardSnapshot s;
    // Checked before anything else is read: a secret is never copied into this program.
    if (clipboard.is_secret()) {
        s.secret = true;
        return s;
    }
    s.files = clipboard.file_list();
    // Asked for only when offered, so that text stays nullopt, as opposed to an empty string, when
    // the clipboard has none.
    if (clipboard.has_text()) s.text = clipboard.text();
    if (clipboard.has_image()) s.image = read_clipboard_image(clipboard);
    return s;
}

ClipboardImage read_clipboard_image(const platform::Clipboard& clipboard) {
    ClipboardImage out;
    // The secret mark is tested here too, because this function can be called without
    // read_clipboard.
    if (clipboard.is_secret() || !clipboard.has_image()) return out;
    out.encoded = clipboard.encoded_image();
    // The decoded form is fetched only when there are no encoded bytes; otherwise decoding waits
    // for decode().
    if (out.encoded.isEmpty()) out.image = clipboard.image();
    return out;
}

AttemptOutcome examine_clipboard(const ClipboardSnapshot& snapshot,
                                 const std::optional<QString>& last_digest,
                                 const std::shared_ptr<LocalDataAgent>& agent) {
    AttemptOutcome out;
    if (snapshot.secret) {
        out.stop = true;
        out.warning = QStringLiteral(
            "Schowek oznaczony jako poufny (menedżer haseł) - nic z niego nie pobrano.");
        return out;
    }
    try {
        // a. Only the first copied file counts, and only when it is a file (not a folder).
        if (!snapshot.files.isEmpty() && QFileInfo(snapshot.files.first()).isFile()) {
            // Has its own try so that a file whose analysis throws costs one console line and the
            // search still goes on to text and image.
            try {
                examine_file(snapshot.files.first(), agent, out);
            } catch (const std::exception& e) {
                out.found.reset();
                out.console.push_back(QStringLiteral("Błąd analizy pliku: ") +
                                      QString::fromUtf8(e.what()));
            }
            if (out.found || out.stop) return out;
        }
        // b. Text, unless it is what was taken last time.
        if (snapshot.text && !snapshot.text->trimmed().isEmpty()) {
            try {
                // Digest of the raw text, before cleaning, so the next reading of the same copy
                // compares equal whatever clean_text changes.
                const QString digest = text_digest(*snapshot.text);
                // An empty last_digest differs from every digest, so the first capture is taken. A
                // repeated text falls through to the image step.
                if (digest != last_digest) {
                    const std::string cleaned = kelvora::clean_text(snapshot.text->toStdString());
                    out.found = IngestFound{GalleryItem(QString::fromStdString(cleaned)), digest,
                                            QStringLiteral("Tekst")};
                    return out;
                }
            } catch (const std::exception&) {
            }
        }
        // c. Image, likewise.
        if (!snapshot.image.empty()) {
            const QImage image = snapshot.image.decode();
            const std::optional<QString> digest = image_digest(image);
            // A picture that could not be decoded has no digest and is passed over like a repeated
            // one.
            if (digest && digest != last_digest) {
                out.found =
                    IngestFound{GalleryItem(image), *digest, QStringLiteral("Zrzut Ekranu")};
                return out;
            }
        }
    } catch (const std::exception& e) {
        // Keeps the promise not to throw: whatever escapes the steps ends as a console line with
        // no item, and stop stays as it was.
        out.found.reset();
        out.console.push_back(QStringLiteral("[Smart Ingest] ERROR: ") +
                              QString::fromUtf8(e.what()));
    }
    return out;
}

}  // namespace kelvora::capture
