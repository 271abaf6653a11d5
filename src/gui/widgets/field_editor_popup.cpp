/*
 * A modal window edits a copy of another field's plain text. The constructor fills the editor and
 * wires the buttons; the target stays untouched until save_and_close writes the whole text back.
 * Clearing and pasting therefore change only the copy. Both ways of pasting, the button and the
 * route watching the editor, read the same clipboard object.
 */
#include "field_editor_popup.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

#include "auto_resizing_text.h"
#include "gui/dialog_buttons.h"
#include "gui/paste_rule.h"
#include "gui/theme.h"
#include "window_placement.h"

namespace kelvora {

// The clipboard is held by reference and read at each paste, so it must outlive the window. The
// target may be null: the editor then starts empty and saving writes nothing.
FieldEditorPopup::FieldEditorPopup(QWidget* parent, const QString& title, QTextEdit* target,
                                   platform::Clipboard& clipboard)
    : QDialog(parent), target_(target), clipboard_(clipboard), editor_(new QTextEdit(this)) {
    setWindowTitle(QStringLiteral("Edycja: ") + title);
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    setModal(true);
    resize(800, 600);

    auto* layout = new QVBoxLayout(this);
    auto* heading = new QLabel(QStringLiteral("Edytujesz pole: ") + title, this);
    QFont hf = heading->font();
    hf.setPointSize(10);
    hf.setBold(true);
    heading->setFont(hf);
    heading->setProperty("role", "primary");
    layout->addWidget(heading);

    auto* hint =
        new QLabel(QStringLiteral("Wprowadź tekst poniżej. Możesz wklejać duże fragmenty."), this);
    QFont sf = hint->font();
    sf.setPointSize(8);
    hint->setFont(sf);
    layout->addWidget(hint);

    // Text is loaded and saved as plain text, so formatting accepted here would be lost on saving.
    editor_->setAcceptRichText(false);
    editor_->setFont(gui::program_font(gui::FontFace::Text, 10));
    editor_->setLineWrapMode(QTextEdit::WidgetWidth);
    editor_->setPlainText(target ? target->toPlainText() : QString());
    (new gui::PasteRoute([this]() -> platform::Clipboard& { return clipboard_; }, this))
        ->watch(editor_);
    layout->addWidget(editor_, 1);

    auto* tools = new QHBoxLayout();
    auto* clear_btn = new QPushButton(QStringLiteral("🗑️ WYCZYŚĆ"), this);
    clear_btn->setProperty("role", "danger");
    clear_btn->setProperty("variant", "outline");
    auto* paste_btn = new QPushButton(QStringLiteral("📋 WKLEJ"), this);
    tools->addWidget(clear_btn);
    tools->addWidget(paste_btn);
    tools->addStretch(1);
    layout->addLayout(tools);

    const auto bottom =
        gui::make_save_cancel_row(this, QStringLiteral("💾 ZAPISZ I ZAMKNIJ"), "success");
    layout->addLayout(bottom.layout);

    connect(clear_btn, &QPushButton::clicked, this, &FieldEditorPopup::clear_text);
    connect(paste_btn, &QPushButton::clicked, this, &FieldEditorPopup::paste_clipboard);
    connect(bottom.save, &QPushButton::clicked, this, &FieldEditorPopup::save_and_close);

    center_over_parent(this);
    editor_->setFocus();
}

void FieldEditorPopup::clear_text() { editor_->clear(); }

void FieldEditorPopup::paste_clipboard() { gui::paste_clipboard_into(clipboard_, editor_); }

void FieldEditorPopup::save_and_close() {
    // The guarded pointer turns null if the field is destroyed while the window is open. The text
    // is then dropped, but the window still closes as accepted.
    if (target_) {
        const QString text = editor_->toPlainText();
        // setPlainText is not virtual, so a call through the base pointer would bypass the growing
        // field's own set_text.
        if (auto* growing = qobject_cast<AutoResizingText*>(target_.data()))
            growing->set_text(text);
        else
            target_->setPlainText(text);
    }
    accept();
}

}  // namespace kelvora
