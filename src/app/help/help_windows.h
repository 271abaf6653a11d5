#pragma once
// The program's own read-only documentation windows and the dictation start.
#include <QDialog>
#include <QString>
#include <functional>

class QTextEdit;

namespace kelvora {

class GlobalHelpPopup : public QDialog {
    Q_OBJECT
  public:
    explicit GlobalHelpPopup(QWidget* parent);
    [[nodiscard]] QTextEdit* text_area() const { return text_; }

  private:
    QTextEdit* text_;
};

class NurseGuidePopup : public QDialog {
    Q_OBJECT
  public:
    explicit NurseGuidePopup(QWidget* parent);
    [[nodiscard]] QTextEdit* text_area() const { return text_; }

  private:
    QTextEdit* text_;
};

// Opens the window modally over the parent and returns when it is closed.
void open_global_help(QWidget* parent);
void open_nurse_guide(QWidget* parent);

// Log sink of the main window: message and level word ("INFO", "BŁĄD", ...).
using LogFn = std::function<void(const QString& message, const QString& level)>;

// Starts the system's voice typing for the focused control (Win+H on Windows); where the
// system has none, tells the user which shortcut to use.
void activate_voice_stub(QWidget* parent, const LogFn& log);

}  // namespace kelvora
