#pragma once
// A large editor window for one text field; saving replaces the field's whole text. Its pastes
// (the "📋 WKLEJ" button, the paste key, the context menu) take the program's paste rule: the
// field may be one the model reads.
#include <QDialog>
#include <QPointer>

class QTextEdit;

namespace kelvora::platform {
class Clipboard;
}

namespace kelvora {

class FieldEditorPopup : public QDialog {
    Q_OBJECT
  public:
    FieldEditorPopup(QWidget* parent, const QString& title, QTextEdit* target,
                     platform::Clipboard& clipboard);

    [[nodiscard]] QTextEdit* editor() const { return editor_; }
    void clear_text();
    void paste_clipboard();
    void save_and_close();

  private:
    QPointer<QTextEdit> target_;
    platform::Clipboard& clipboard_;
    QTextEdit* editor_;
};

}  // namespace kelvora
