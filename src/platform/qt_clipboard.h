#pragma once
// The clipboard through Qt (QGuiApplication::clipboard()). Use it on the GUI thread, with a
// QGuiApplication alive.
#include <memory>

#include "platform/clipboard.h"

class QMimeData;

namespace kelvora::platform {

// The marker format as Qt names it on this system.
#ifdef _WIN32
inline constexpr char SECRET_CLIPBOARD_FORMAT[] =
    "application/x-qt-windows-mime;value=\"ExcludeClipboardContentFromMonitorProcessing\"";
#else
inline constexpr char SECRET_CLIPBOARD_FORMAT[] = "x-kde-passwordManagerHint";
#endif

// Whether the contents carry the password manager's marker (Clipboard::is_secret).
[[nodiscard]] bool mime_marked_secret(const QMimeData* mime);

class QtClipboard : public Clipboard {
  public:
    QtClipboard();
    void set_text(const QString& text) override;
    void set_image(const QImage& image) override;
    [[nodiscard]] bool has_text() const override;
    [[nodiscard]] QString text() const override;
    [[nodiscard]] bool has_image() const override;
    [[nodiscard]] QImage image() const override;
    // PNG bytes of another program's image on X11; empty for our own contents (held decoded).
    [[nodiscard]] QByteArray encoded_image() const override;
    [[nodiscard]] QStringList file_list() const override;
    [[nodiscard]] bool is_secret() const override;
    [[nodiscard]] bool owner_answers(int timeout_ms) const override;

  private:
    bool x11_ = false;  // Qt draws on X11: its clipboard waits for other programs' answers
};

[[nodiscard]] std::unique_ptr<Clipboard> make_qt_clipboard();

}  // namespace kelvora::platform
