/*
 * Puts clipboard text into text boxes under one check, and redirects the boxes' own paste to it.
 * watch() installs the filter on a box and its viewport; eventFilter then catches the paste key
 * and the context menu, and both end in paste_clipboard_into. Events it does not handle go on to
 * the box.
 */
#include "gui/paste_rule.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QContextMenuEvent>
#include <QEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <utility>

#include "platform/clipboard.h"

namespace kelvora::gui {

std::optional<QString> clipboard_text_to_paste(platform::Clipboard& clipboard) {
    // The secret mark is tested before the text is fetched, so marked content is not read here.
    if (clipboard.is_secret() || !clipboard.has_text()) return std::nullopt;
    return clipboard.text();
}

void paste_clipboard_into(platform::Clipboard& clipboard, QPlainTextEdit* box) {
    // insertPlainText replaces a selection if there is one, and brings in no formatting.
    if (const auto text = clipboard_text_to_paste(clipboard)) box->insertPlainText(*text);
}

void paste_clipboard_into(platform::Clipboard& clipboard, QTextEdit* box) {
    if (const auto text = clipboard_text_to_paste(clipboard)) box->insertPlainText(*text);
}

PasteRoute::PasteRoute(std::function<platform::Clipboard&()> clipboard, QObject* parent)
    : QObject(parent), clipboard_(std::move(clipboard)) {}

// Keys reach the box, a right click its viewport.
void PasteRoute::watch(QPlainTextEdit* box) {
    box->installEventFilter(this);
    box->viewport()->installEventFilter(this);
}
void PasteRoute::watch(QTextEdit* box) {
    box->installEventFilter(this);
    box->viewport()->installEventFilter(this);
}

bool PasteRoute::eventFilter(QObject* watched, QEvent* event) {
    // A context menu event may arrive at the viewport, which is a plain widget; its parent is the
    // box. One sent to the box itself is used as it is.
    QObject* box = watched;
    if (event->type() == QEvent::ContextMenu && watched->isWidgetType() &&
        !qobject_cast<QAbstractScrollArea*>(watched))
        box = watched->parent();  // the viewport of the box
    auto* plain = qobject_cast<QPlainTextEdit*>(box);
    auto* rich = plain ? nullptr : qobject_cast<QTextEdit*>(box);
    if (!plain && !rich) return QObject::eventFilter(watched, event);
    const bool read_only = plain ? plain->isReadOnly() : rich->isReadOnly();
    // Captured by value, because the menu calls this after eventFilter has returned.
    auto paste = [this, plain, rich] {
        if (plain)
            paste_clipboard_into(clipboard_(), plain);
        else
            paste_clipboard_into(clipboard_(), rich);
    };
    // A read-only box is left to handle the key itself.
    if (event->type() == QEvent::KeyPress && !read_only &&
        static_cast<QKeyEvent*>(event)->matches(QKeySequence::Paste)) {
        paste();
        // Returning true keeps the key from the box, which would otherwise paste a second time.
        return true;
    }
    if (event->type() == QEvent::ContextMenu) {
        // The box's own menu, with its paste taking the rule above.
        const QPoint at = static_cast<QContextMenuEvent*>(event)->globalPos();
        QMenu* menu =
            plain ? plain->createStandardContextMenu() : rich->createStandardContextMenu();
        for (QAction* action : menu->actions()) {
            if (action->objectName() != QLatin1String("edit-paste")) continue;
            // The built-in slot must go first, or one click would paste twice, once past the
            // check.
            QObject::disconnect(action, &QAction::triggered, nullptr, nullptr);
            connect(action, &QAction::triggered, this, paste);
        }
        // popup() returns at once, so the menu has to delete itself when it closes.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(at);
        return true;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace kelvora::gui
