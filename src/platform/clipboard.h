#pragma once
// The system clipboard as the capture features read it: text, an image, copied files, and
// whether a password manager marked the contents secret (then nothing may be read or kept).
#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>

namespace kelvora::platform {

class Clipboard {
  public:
    virtual ~Clipboard() = default;
    // Replaces the contents with plain text.
    virtual void set_text(const QString& text) = 0;
    // Replaces the contents with an image (a screen region taken by the region overlay).
    virtual void set_image(const QImage& image) = 0;
    [[nodiscard]] virtual bool has_text() const = 0;
    // Plain text; empty when the contents hold none.
    [[nodiscard]] virtual QString text() const = 0;
    [[nodiscard]] virtual bool has_image() const = 0;
    // A null image when the contents hold none.
    [[nodiscard]] virtual QImage image() const = 0;
    // The image as another program offers it, still encoded (PNG bytes), so that decoding can
    // happen on a worker; empty when it is not offered that way (then read image()).
    [[nodiscard]] virtual QByteArray encoded_image() const { return {}; }
    // Local paths of copied files (the text/uri-list format), in their order; addresses that
    // are not local files are left out.
    [[nodiscard]] virtual QStringList file_list() const = 0;
    // A password manager marked the contents secret: on Linux the x-kde-passwordManagerHint
    // format holding "secret", on Windows the ExcludeClipboardContentFromMonitorProcessing
    // format. Check it before reading anything else.
    [[nodiscard]] virtual bool is_secret() const = 0;
    // Whether the program holding the contents answers within timeout_ms (see
    // clipboard_probe.h). Unlike the rest, callable from a worker thread: ask it there before
    // reading contents another program holds.
    [[nodiscard]] virtual bool owner_answers(int timeout_ms) const {
        (void)timeout_ms;
        return true;
    }
};

}  // namespace kelvora::platform
