/*
 * Carries text into a tab's source box and empties the tab. At most one of the two source pointers
 * is set; with both null, also after Qt has deleted the box, the append methods return false. OCR
 * text goes in as a separate block, routed text as it stands. Both clearing methods drop running
 * model calls before the tab's own hook runs.
 */
#include "gui/workspace_tab.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextEdit>

#include "gui/app_context.h"
#include "gui/dialogs.h"
#include "gui/paste_rule.h"
#include "platform/clipboard.h"

namespace kelvora::gui {

namespace {
template <class Area>
void append_at_end(Area* area, const QString& text) {
    // A cursor of its own, so a selection the user has made in the box is not replaced by the
    // text.
    QTextCursor c(area->document());
    c.movePosition(QTextCursor::End);
    c.insertText(text);
    area->moveCursor(QTextCursor::End);
    area->ensureCursorVisible();
}

template <class Area>
void append_block(Area* area, const QString& text) {
    // Blank contents get no separator but stay in front: "abc" plus "x" gives "abc", an empty
    // line, "x"; two spaces plus "x" gives "  x".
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
    // The append methods try the rich box first, so one left set here would keep taking the text.
    source_rich_ = nullptr;
    if (box) box->setProperty("source_area", true);
}

void WorkspaceTab::set_source_area(QTextEdit* box) {
    source_rich_ = box;
    source_plain_ = nullptr;
    if (box) box->setProperty("source_area", true);
}

void WorkspaceTab::clear_for_new_patient() {
    // First, because the hook may throw: the answers are dropped even then.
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
    // The tab as direct parent is what lets forget_model_calls() find the action.
    return new ModelAction(ctx_, name, std::move(texts), this);
}

void WorkspaceTab::paste_clipboard_into(QPlainTextEdit* box) {
    gui::paste_clipboard_into(ctx_.clipboard(), box);
}

void WorkspaceTab::paste_clipboard_into(QTextEdit* box) {
    gui::paste_clipboard_into(ctx_.clipboard(), box);
}

namespace {
// One route per tab, looked up among its direct children and made at the first watched box.
PasteRoute* paste_route_of(WorkspaceTab* tab, AppContext& context) {
    auto* route = tab->findChild<PasteRoute*>(QString(), Qt::FindDirectChildrenOnly);
    return route ? route
                 : new PasteRoute(
                       [&context]() -> platform::Clipboard& { return context.clipboard(); }, tab);
}
}  // namespace

void WorkspaceTab::route_pastes(QPlainTextEdit* box) { paste_route_of(this, ctx_)->watch(box); }
void WorkspaceTab::route_pastes(QTextEdit* box) { paste_route_of(this, ctx_)->watch(box); }

void WorkspaceTab::pull_ocr_into(QPlainTextEdit* box, const QString& log_line) {
    const QString text = ctx_.global_ocr_text().trimmed();
    if (text.isEmpty()) {
        ui::info(ctx_.window(), QStringLiteral("Pusto"),
                 QStringLiteral("Brak nowych danych w panelu OCR."));
        return;
    }
    // Also resets the box's undo history, so the replaced text cannot be brought back with undo.
    box->setPlainText(text);
    if (!log_line.isEmpty()) ctx_.log(log_line, gui::LogLevel::Info);
}

}  // namespace kelvora::gui
