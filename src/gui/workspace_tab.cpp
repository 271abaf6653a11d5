#include "gui/workspace_tab.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextEdit>

#include "gui/app_context.h"
#include "gui/dialogs.h"
#include "platform/clipboard.h"

namespace kelvora::gui {

namespace {
template <class Area>
void append_at_end(Area* area, const QString& text) {
    QTextCursor c(area->document());
    c.movePosition(QTextCursor::End);
    c.insertText(text);
    area->moveCursor(QTextCursor::End);
    area->ensureCursorVisible();
}

template <class Area>
void append_block(Area* area, const QString& text) {
    const bool has_text = !area->toPlainText().trimmed().isEmpty();
    QTextCursor c(area->document());
    c.movePosition(QTextCursor::End);
    c.insertText(has_text ? QStringLiteral("\n\n") + text : text);
    area->moveCursor(QTextCursor::End);
    area->ensureCursorVisible();
}
}  // namespace

bool WorkspaceTab::append_ocr_text(const QString& text) {
    if (source_rich_) {
        append_block(source_rich_.data(), text);
        return true;
    }
    if (source_plain_) {
        append_block(source_plain_.data(), text);
        return true;
    }
    return false;
}

bool WorkspaceTab::append_routed_text(const QString& text) {
    if (source_rich_) {
        append_at_end(source_rich_.data(), text);
        return true;
    }
    if (source_plain_) {
        append_at_end(source_plain_.data(), text);
        return true;
    }
    return false;
}

void WorkspaceTab::set_source_area(QPlainTextEdit* box) {
    source_plain_ = box;
    source_rich_ = nullptr;
    if (box) box->setProperty("source_area", true);
}

void WorkspaceTab::set_source_area(QTextEdit* box) {
    source_rich_ = box;
    source_plain_ = nullptr;
    if (box) box->setProperty("source_area", true);
}

void WorkspaceTab::clear_for_new_patient() {
    forget_model_calls();
    empty_for_new_patient();
}

void WorkspaceTab::clear_tab() {
    forget_model_calls();
    empty_tab();
}

void WorkspaceTab::forget_model_calls() {
    for (ModelAction* action : findChildren<ModelAction*>(Qt::FindDirectChildrenOnly))
        action->forget_calls();
}

ModelAction* WorkspaceTab::model_action(const QString& name, ActionTexts texts) {
    return new ModelAction(ctx_, name, std::move(texts), this);
}

std::optional<QString> WorkspaceTab::clipboard_text_to_paste() {
    platform::Clipboard& clipboard = ctx_.clipboard();
    if (clipboard.is_secret() || !clipboard.has_text()) return std::nullopt;
    return clipboard.text();
}

void WorkspaceTab::paste_clipboard_into(QPlainTextEdit* box) {
    if (const auto text = clipboard_text_to_paste()) box->insertPlainText(*text);
}

void WorkspaceTab::paste_clipboard_into(QTextEdit* box) {
    if (const auto text = clipboard_text_to_paste()) box->insertPlainText(*text);
}

// Keys reach the box, a right click its viewport.
void WorkspaceTab::route_pastes(QPlainTextEdit* box) {
    box->installEventFilter(this);
    box->viewport()->installEventFilter(this);
}
void WorkspaceTab::route_pastes(QTextEdit* box) {
    box->installEventFilter(this);
    box->viewport()->installEventFilter(this);
}

bool WorkspaceTab::eventFilter(QObject* watched, QEvent* event) {
    QObject* box = watched;
    if (event->type() == QEvent::ContextMenu && watched->isWidgetType() &&
        !qobject_cast<QAbstractScrollArea*>(watched))
        box = watched->parent();  // the viewport of the box
    auto* plain = qobject_cast<QPlainTextEdit*>(box);
    auto* rich = plain ? nullptr : qobject_cast<QTextEdit*>(box);
    if (!plain && !rich) return QWidget::eventFilter(watched, event);
    const bool read_only = plain ? plain->isReadOnly() : rich->isReadOnly();
    auto paste = [this, plain, rich] {
        if (plain)
            paste_clipboard_into(plain);
        else
            paste_clipboard_into(rich);
    };
    if (event->type() == QEvent::KeyPress && !read_only &&
        static_cast<QKeyEvent*>(event)->matches(QKeySequence::Paste)) {
        paste();
        return true;
    }
    if (event->type() == QEvent::ContextMenu) {
        // The box's own menu, with its paste taking the rule above.
        const QPoint at = static_cast<QContextMenuEvent*>(event)->globalPos();
        QMenu* menu =
            plain ? plain->createStandardContextMenu() : rich->createStandardContextMenu();
        for (QAction* action : menu->actions()) {
            if (action->objectName() != QLatin1String("edit-paste")) continue;
            QObject::disconnect(action, &QAction::triggered, nullptr, nullptr);
            connect(action, &QAction::triggered, this, paste);
        }
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(at);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void WorkspaceTab::pull_ocr_into(QPlainTextEdit* box, const QString& log_line) {
    const QString text = ctx_.global_ocr_text().trimmed();
    if (text.isEmpty()) {
        ui::info(ctx_.window(), QStringLiteral("Pusto"),
                 QStringLiteral("Brak nowych danych w panelu OCR."));
        return;
    }
    box->setPlainText(text);
    if (!log_line.isEmpty()) ctx_.log(log_line, gui::LogLevel::Info);
}

}  // namespace kelvora::gui
