/*
 * Keeps a text field as tall as its wrapped content, within a line range fixed at construction.
 * Edits made through the class's own methods, key releases and resizes end in adjust_height(),
 * which counts the laid-out lines, clamps the count and sets a new pixel height only if it
 * changed. Wheel turns are passed up the parent chain instead of scrolling the field.
 */
#include "auto_resizing_text.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <QWheelEvent>
#include <algorithm>

namespace kelvora {

// The limits are put in order here because std::clamp in adjust_height() needs low <= high: a
// minimum of 5 with a maximum of 3 becomes 5 to 5.
AutoResizingText::AutoResizingText(QWidget* parent, int min_height, int max_height, int width_chars)
    : QTextEdit(parent),
      min_height_(std::max(1, min_height)),
      max_height_(std::max(std::max(1, min_height), max_height)),
      width_chars_(std::max(1, width_chars)) {
    setAcceptRichText(false);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    apply_height(min_height_);
}

QSize AutoResizingText::sizeHint() const {
    const int w = fontMetrics().averageCharWidth() * width_chars_ + 2 * frameWidth() +
                  static_cast<int>(2 * document()->documentMargin());
    return {w, height()};
}

void AutoResizingText::insert(const QString& text) {
    // textCursor() returns a copy, so setTextCursor() below is what moves the visible caret to the
    // end.
    QTextCursor cursor = textCursor();
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(text);
    setTextCursor(cursor);
    adjust_height();
}

void AutoResizingText::delete_all() {
    clear();
    adjust_height();
}

void AutoResizingText::set_text(const QString& text) {
    setPlainText(text);
    adjust_height();
}

int AutoResizingText::content_lines() const {
    QTextDocument* doc = document();
    // Lay the document out at the width the user sees, so wrapped lines are counted.
    const qreal width = viewport()->width() > 0 ? viewport()->width() : sizeHint().width();
    doc->setTextWidth(width);
    doc->documentLayout();  // forces the layout to exist
    int lines = 0;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        const QTextLayout* layout = block.layout();
        // A block with no laid-out lines still counts as one.
        const int n = layout ? layout->lineCount() : 0;
        lines += n > 0 ? n : 1;
    }
    return std::max(1, lines);
}

void AutoResizingText::adjust_height() {
    const int wanted = std::clamp(content_lines(), min_height_, max_height_);
    // A new fixed height brings another resizeEvent() and so another call; the unchanged count
    // stops it there.
    if (wanted != height_lines_) apply_height(wanted);
}

void AutoResizingText::apply_height(int lines) {
    height_lines_ = lines;
    // For example, 3 lines at 15 px with a document margin of 4 and a frame of 1 give 45 + 8 + 2 =
    // 55 px.
    const int px = lines * fontMetrics().lineSpacing() +
                   static_cast<int>(2 * document()->documentMargin()) + 2 * frameWidth();
    setFixedHeight(px);
}

void AutoResizingText::keyReleaseEvent(QKeyEvent* event) {
    QTextEdit::keyReleaseEvent(event);
    adjust_height();
}

void AutoResizingText::resizeEvent(QResizeEvent* event) {
    QTextEdit::resizeEvent(event);
    adjust_height();
}

void AutoResizingText::wheelEvent(QWheelEvent* event) {
    // Not ours: the enclosing page gets the same turn at the same place, so a page of such
    // fields scrolls as a whole.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        QWheelEvent forwarded(w->mapFromGlobal(event->globalPosition()), event->globalPosition(),
                              event->pixelDelta(), event->angleDelta(), event->buttons(),
                              event->modifiers(), event->phase(), event->inverted(),
                              event->source());
        forwarded.setAccepted(false);
        QCoreApplication::sendEvent(w, &forwarded);
        // The turn goes to the first ancestor that accepts it and does not pass beyond the window.
        if (forwarded.isAccepted() || w->isWindow()) break;
    }
    // Accepted even if no ancestor used it, so Qt does not propagate the original event to the
    // parents again.
    event->accept();
}

}  // namespace kelvora
