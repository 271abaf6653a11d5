/*
 * Shows the program's modal message, question, text and file dialogs, or lets an installed
 * responder answer in their place. Each public dialog function first offers its request to the
 * responder; an answer is turned into the same kind of result the real window would give, and only
 * without one is the window opened. The responder is a single process-wide slot with no lock
 * around it. The real dialogs block the caller until the user closes them.
 */
#include "gui/dialogs.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

namespace kelvora::ui {

namespace {

// Created on first use, so it is ready however early it is called; the reference lets
// set_responder() replace the content.
Responder& responder_slot() {
    static Responder slot;
    return slot;
}

// An empty result tells the caller to show the real dialog, as happens whenever no responder is
// set.
std::optional<DialogAnswer> scripted(const DialogRequest& request) {
    auto& r = responder_slot();
    if (!r) return std::nullopt;
    return r(request);
}

std::optional<DialogAnswer> scripted(DialogKind kind, const QString& title, const QString& text,
                                     const QString& initial = {}, const QString& filter = {}) {
    return scripted(DialogRequest{kind, title, text, initial, filter});
}

void message(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text) {
    QMessageBox box(icon, title, text, QMessageBox::NoButton, parent);
    box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    box.exec();
}

}  // namespace

// Setting an empty responder brings the real dialogs back.
void set_responder(Responder responder) { responder_slot() = std::move(responder); }

bool has_responder() { return static_cast<bool>(responder_slot()); }

void warn(QWidget* parent, const QString& title, const QString& text) {
    // Any answer suppresses the window; its content is ignored, as a message has no result.
    if (scripted(DialogKind::Warn, title, text)) return;
    message(parent, QMessageBox::Warning, title, text);
}

void error(QWidget* parent, const QString& title, const QString& text) {
    if (scripted(DialogKind::Error, title, text)) return;
    message(parent, QMessageBox::Critical, title, text);
}

void info(QWidget* parent, const QString& title, const QString& text) {
    if (scripted(DialogKind::Info, title, text)) return;
    message(parent, QMessageBox::Information, title, text);
}

bool ask_yes_no(QWidget* parent, const QString& title, const QString& text,
                DefaultAnswer default_answer) {
    // Builds the request directly because the shorter overload has no parameter for the default
    // answer.
    if (auto a = scripted({DialogKind::AskYesNo, title, text, {}, {}, default_answer}))
        return a->accepted;
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::NoButton, parent);
    QPushButton* yes = box.addButton(QStringLiteral("Tak"), QMessageBox::YesRole);
    QPushButton* no = box.addButton(QStringLiteral("Nie"), QMessageBox::NoRole);
    box.setDefaultButton(default_answer == DefaultAnswer::No ? no : yes);
    // Esc or closing the window counts as "Nie", even when "Tak" is the default that Enter
    // presses.
    box.setEscapeButton(no);
    box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    box.exec();
    return box.clickedButton() == yes;
}

// An accepted empty text comes back as an empty string; only cancelling gives nullopt, so callers
// can tell the two apart.
std::optional<QString> ask_text(QWidget* parent, const QString& title, const QString& prompt,
                                const QString& initial) {
    if (auto a = scripted(DialogKind::AskText, title, prompt, initial)) {
        if (!a->accepted) return std::nullopt;
        return a->text;
    }
    QInputDialog dialog(parent);
    dialog.setWindowTitle(title);
    dialog.setLabelText(prompt);
    dialog.setTextValue(initial);
    dialog.setOkButtonText(QStringLiteral("OK"));
    dialog.setCancelButtonText(QStringLiteral("Anuluj"));
    dialog.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.textValue();
}

std::optional<QString> choose_file(QWidget* parent, const QString& title, const QString& filter,
                                   const QString& folder) {
    // The folder travels in the request's initial field, where ask_text() puts its starting text.
    if (auto a = scripted(DialogKind::ChooseFile, title, {}, folder, filter)) {
        // An accepted answer without a path counts as cancelled, matching the empty path Qt
        // returns when the user cancels.
        if (!a->accepted || a->text.isEmpty()) return std::nullopt;
        return a->text;
    }
    const QString path = QFileDialog::getOpenFileName(parent, title, folder, filter);
    if (path.isEmpty()) return std::nullopt;
    return path;
}

// Cancelling gives an empty list, so callers need only check for emptiness.
QStringList choose_files(QWidget* parent, const QString& title, const QString& filter,
                         const QString& folder) {
    if (auto a = scripted(DialogKind::ChooseFiles, title, {}, folder, filter)) {
        if (!a->accepted) return {};
        return a->paths;
    }
    return QFileDialog::getOpenFileNames(parent, title, folder, filter);
}

// Same rules as choose_file(), but the save dialog also takes a name that does not exist yet.
std::optional<QString> choose_save_file(QWidget* parent, const QString& title,
                                        const QString& filter, const QString& folder) {
    if (auto a = scripted(DialogKind::ChooseSave, title, {}, folder, filter)) {
        if (!a->accepted || a->text.isEmpty()) return std::nullopt;
        return a->text;
    }
    const QString path = QFileDialog::getSaveFileName(parent, title, folder, filter);
    if (path.isEmpty()) return std::nullopt;
    return path;
}

}  // namespace kelvora::ui
