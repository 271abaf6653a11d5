/*
 * Reads and writes the system clipboard through Qt. The readers fetch the mime data anew on each
 * call and keep no pointer to it, because its contents can change between calls. With no
 * clipboard, the setters do nothing and the readers return false or an empty value. None of them
 * calls owner_answers() first, so a caller that must not wait long for another program on X11 has
 * to ask it beforehand.
 */
#include "platform/qt_clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>

#include "platform/clipboard_probe.h"

namespace kelvora::platform {

namespace {

// Null without a QGuiApplication (Qt warns), or while the system has no clipboard owner.
const QMimeData* current() {
    QClipboard* clipboard = QGuiApplication::clipboard();
    return clipboard ? clipboard->mimeData() : nullptr;
}

const QString PLAIN_TEXT = QStringLiteral("text/plain");

}  // namespace

bool mime_marked_secret(const QMimeData* mime) {
    if (!mime) return false;
    const QString format = QString::fromLatin1(SECRET_CLIPBOARD_FORMAT);
#ifdef _WIN32
    // Its presence is the mark; the data is not looked at.
    return mime->hasFormat(format);
#else
    // Both the format and the exact value count: a marker that holds anything but "secret" leaves
    // the contents unmarked.
    return mime->hasFormat(format) && mime->data(format) == "secret";
#endif
}

// The platform is looked up once, so an object built before the QGuiApplication keeps x11_ false
// for good.
QtClipboard::QtClipboard()
    : x11_(QGuiApplication::instance() && QGuiApplication::platformName() == QLatin1String("xcb")) {
}

bool QtClipboard::owner_answers(int timeout_ms) const {
    // Off X11 the probe is skipped and the answer is true at once.
    return !x11_ || clipboard_owner_answers(timeout_ms);
}

void QtClipboard::set_text(const QString& text) {
    if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(text);
}

void QtClipboard::set_image(const QImage& image) {
    if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setImage(image);
}

bool QtClipboard::has_text() const {
    // Not QMimeData::hasText(), which is also true for copied files alone.
    const QMimeData* mime = current();
    return mime && mime->hasFormat(PLAIN_TEXT);
}

QString QtClipboard::text() const {
    const QMimeData* mime = current();
    // Same test as has_text(), so copied files alone give an empty string here, not their
    // addresses as text.
    return mime && mime->hasFormat(PLAIN_TEXT) ? mime->text() : QString();
}

bool QtClipboard::has_image() const {
    const QMimeData* mime = current();
    return mime && mime->hasImage();
}

QImage QtClipboard::image() const {
    const QMimeData* mime = current();
    return mime && mime->hasImage() ? qvariant_cast<QImage>(mime->imageData()) : QImage();
}

QByteArray QtClipboard::encoded_image() const {
    static const QString PNG = QStringLiteral("image/png");
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!x11_ || !clipboard || clipboard->ownsClipboard()) return {};
    const QMimeData* mime = clipboard->mimeData();
    return mime && mime->hasFormat(PNG) ? mime->data(PNG) : QByteArray();
}

QStringList QtClipboard::file_list() const {
    QStringList paths;
    const QMimeData* mime = current();
    if (!mime || !mime->hasUrls()) return paths;
    // Addresses that are not local files are dropped, so the list can be empty although hasUrls()
    // was true.
    for (const QUrl& url : mime->urls())
        if (url.isLocalFile()) paths << url.toLocalFile();
    return paths;
}

bool QtClipboard::is_secret() const { return mime_marked_secret(current()); }

std::unique_ptr<Clipboard> make_qt_clipboard() { return std::make_unique<QtClipboard>(); }

}  // namespace kelvora::platform
