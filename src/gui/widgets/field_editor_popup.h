#pragma once
// A large editor window for one text field; saving replaces the field's whole text.
#include <QDialog>
#include <QPointer>

class QTextEdit;

namespace kelvora {

class FieldEditorPopup : public QDialog {
    Q_OBJECT
  public:
    FieldEditorPopup(QWidget* parent, const QString& title, QTextEdit* target);

    [[nodiscard]] QTextEdit* editor() const { return editor_; }
    void clear_text();
    void paste_clipboard();
    void save_and_close();

  private:
    QPointer<QTextEdit> target_;
    QTextEdit* editor_;
};

}  // namespace kelvora
