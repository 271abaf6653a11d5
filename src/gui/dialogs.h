#pragma once
// Every message box, question, text prompt and file chooser goes through here, so tests can
// install a scripted responder that answers and records what was shown.
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QWidget;

namespace kelvora::ui {

enum class DialogKind { Warn, Error, Info, AskYesNo, AskText, ChooseFile, ChooseFiles, ChooseSave };

// The answer Enter gives to a yes/no question: "Nie" where the action cannot be undone.
enum class DefaultAnswer { Yes, No };

struct DialogRequest {
    DialogKind kind;
    QString title;
    QString text;     // message, question or prompt
    QString initial;  // initial text (AskText) or folder (file choosers)
    QString filter;   // file choosers: e.g. "Obrazy (*.png *.jpg)"
    DefaultAnswer default_answer = DefaultAnswer::Yes;  // AskYesNo
};

struct DialogAnswer {
    bool accepted = false;  // Yes / OK / a file was chosen
    QString text;           // AskText answer or the chosen path
    QStringList paths;      // ChooseFiles
};

// A responder answers instead of a real dialog (tests). Return the answer to give.
using Responder = std::function<DialogAnswer(const DialogRequest&)>;
void set_responder(Responder responder);  // empty function = real dialogs again
bool has_responder();

void warn(QWidget* parent, const QString& title, const QString& text);
void error(QWidget* parent, const QString& title, const QString& text);
void info(QWidget* parent, const QString& title, const QString& text);
[[nodiscard]] bool ask_yes_no(QWidget* parent, const QString& title, const QString& text,
                              DefaultAnswer default_answer = DefaultAnswer::Yes);
// Empty optional when cancelled.
[[nodiscard]] std::optional<QString> ask_text(QWidget* parent, const QString& title,
                                              const QString& prompt, const QString& initial = {});
[[nodiscard]] std::optional<QString> choose_file(QWidget* parent, const QString& title,
                                                 const QString& filter = {},
                                                 const QString& folder = {});
[[nodiscard]] QStringList choose_files(QWidget* parent, const QString& title,
                                       const QString& filter = {}, const QString& folder = {});
[[nodiscard]] std::optional<QString> choose_save_file(QWidget* parent, const QString& title,
                                                      const QString& filter = {},
                                                      const QString& folder = {});

}  // namespace kelvora::ui
