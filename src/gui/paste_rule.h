#pragma once
// The one paste rule of the program: nothing is read from a clipboard a password manager marked
// secret. Every paste into a box the model reads takes it: the "📋 WKLEJ" buttons, and the box's
// own paste key and context menu, routed here.
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

class QPlainTextEdit;
class QTextEdit;

namespace kelvora::platform {
class Clipboard;
}

namespace kelvora::gui {

// The clipboard's text, or nothing when it is marked secret or holds no text.
[[nodiscard]] std::optional<QString> clipboard_text_to_paste(platform::Clipboard& clipboard);

// Inserts the clipboard's text at the box's cursor under the rule (nothing for a secret one).
void paste_clipboard_into(platform::Clipboard& clipboard, QPlainTextEdit* box);
void paste_clipboard_into(platform::Clipboard& clipboard, QTextEdit* box);

// Watches boxes so that their own paste (the paste key, the context menu's "Paste") takes the
// rule instead of reading the toolkit's clipboard.
class PasteRoute : public QObject {
    Q_OBJECT
  public:
    // `clipboard` is asked at each paste (the window may hand out its clipboard late).
    PasteRoute(std::function<platform::Clipboard&()> clipboard, QObject* parent);

    void watch(QPlainTextEdit* box);
    void watch(QTextEdit* box);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    std::function<platform::Clipboard&()> clipboard_;
};

}  // namespace kelvora::gui
