#pragma once
// What smart ingest makes of the clipboard, without the window: the digests that tell one capture
// from the last, and the search over one reading of the clipboard (copied file, text, image, in
// that order). The search decodes files, extracts documents and scrubs text, so it runs on a
// worker; it touches no widget and only its own copies.
#include <QImage>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

#include "capture/gallery_model.h"

namespace kelvora {
class LocalDataAgent;
}
namespace kelvora::platform {
class Clipboard;
}

namespace kelvora::capture {

// MD5 as 32 lower-case hexadecimal characters. An image's digest covers its pixel rows as
// decoded (the padding at the end of a row is left out, it carries no picture); a text's, its
// UTF-8 bytes; a file's, the UTF-8 bytes of its path. Digests are only compared to each other.
[[nodiscard]] std::optional<QString> image_digest(const QImage& image);
[[nodiscard]] QString text_digest(const QString& text);
[[nodiscard]] QString path_digest(const QString& path);

// The clipboard's image as read on the user-interface thread: decoded already (our own
// contents), or still encoded as another program sent it, to be decoded on a worker.
struct ClipboardImage {
    QImage image;
    QByteArray encoded;

    [[nodiscard]] bool empty() const { return image.isNull() && encoded.isEmpty(); }
    // The picture (decoding `encoded`, within the same size cap as image files); a null image
    // when it cannot be decoded. Meant for a worker.
    [[nodiscard]] QImage decode() const;
};

// One reading of the clipboard, taken on the user-interface thread. Contents a password manager
// marked secret are not read at all: only `secret` is set.
struct ClipboardSnapshot {
    bool secret = false;
    QStringList files;
    std::optional<QString> text;  // set when the clipboard offers plain text
    ClipboardImage image;         // empty when it offers none

    [[nodiscard]] bool empty() const {
        return !secret && files.isEmpty() && !text && image.empty();
    }
};
[[nodiscard]] ClipboardSnapshot read_clipboard(const platform::Clipboard& clipboard);
// The clipboard image; empty when there is none or the contents are marked secret.
[[nodiscard]] ClipboardImage read_clipboard_image(const platform::Clipboard& clipboard);

// The gallery item one attempt found, with the digest and the source name it reports.
struct IngestFound {
    GalleryItem item;
    QString digest;
    QString source;  // "Tekst", "Plik Obrazu", "Treść .PDF", ...
};

// What one attempt came to.
struct AttemptOutcome {
    std::optional<IngestFound> found;
    // The search ends with nothing found (an image file that cannot be opened, or contents
    // marked secret) instead of trying again.
    bool stop = false;
    // Console lines written by the attempt, in order (written out on the user-interface thread).
    std::vector<QString> console;
    // A line for the log panel ([WARN]) saying why nothing may be taken.
    QString warning;
};

// Steps a (the first copied file), b (text) and c (image) of one attempt. `last_digest` is the
// digest of the last item smart ingest took; `agent` may be null (no key configured yet). Never
// throws.
[[nodiscard]] AttemptOutcome examine_clipboard(const ClipboardSnapshot& snapshot,
                                               const std::optional<QString>& last_digest,
                                               const std::shared_ptr<LocalDataAgent>& agent);

// A file dropped onto the gallery or chosen with "➕ Dodaj pliki", by the rules of a copied file
// (step a): an image file decoded, a document extracted and scrubbed, any other file named. A
// folder or a missing file gives nothing and a warning. Meant for a worker; never throws.
[[nodiscard]] AttemptOutcome examine_chosen_file(const QString& path,
                                                 const std::shared_ptr<LocalDataAgent>& agent);
// The file chooser's filter: the image and document kinds, then every file.
[[nodiscard]] QString ingest_file_filter();

// Image files (and encoded clipboard images) are decoded with this cap on the decoded size: a
// bigger picture is refused rather than allowed to take the memory of the program.
inline constexpr int MAX_IMAGE_FILE_MEGABYTES = 512;

}  // namespace kelvora::capture
