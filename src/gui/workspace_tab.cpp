#include "gui/workspace_tab.h"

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
    if (auto* area = source_text_area()) {
        append_block(area, text);
        return true;
    }
    if (auto* area = source_plain_text_area()) {
        append_block(area, text);
        return true;
    }
    return false;
}

void WorkspaceTab::paste_clipboard_into(QPlainTextEdit* box) {
    platform::Clipboard& clipboard = ctx_.clipboard();
    if (clipboard.is_secret() || !clipboard.has_text()) return;
    box->insertPlainText(clipboard.text());
}

void WorkspaceTab::pull_ocr_into(QPlainTextEdit* box, const QString& log_line) {
    const QString text = ctx_.global_ocr_text().trimmed();
    if (text.isEmpty()) {
        ui::info(ctx_.window(), QStringLiteral("Pusto"),
                 QStringLiteral("Brak nowych danych w panelu OCR."));
        return;
    }
    box->setPlainText(text);
    if (!log_line.isEmpty()) ctx_.log(log_line, QStringLiteral("INFO"));
}

}  // namespace kelvora::gui
