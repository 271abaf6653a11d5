/*
 * Shared builders give the tabs' fonts, buttons and text boxes one look. Fonts come from the
 * theme's table, and the trash button is a tab button with its own size rules. The text box turns
 * a line count into pixels through its current font, so its hints follow a font change.
 */
#include "gui/widgets/tab_kit.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTextDocument>
#include <algorithm>

namespace kelvora::gui {

QFont arial_font(int point_size, bool bold) {
    return program_font(FontFace::Text, point_size, bold);
}

QFont segoe_font(int point_size, bool bold) { return program_font(FontFace::Ui, point_size, bold); }

QFont consolas_font(int point_size, bool bold) {
    return program_font(FontFace::Mono, point_size, bold);
}

QPushButton* tab_button(const QString& text, Role role, Variant variant, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    style_button(b, role, variant);
    // Inside a dialog push buttons are auto-default unless told otherwise, and Enter could then
    // press one.
    b->setAutoDefault(false);
    b->setDefault(false);
    return b;
}

QPushButton* trash_button(const QString& accessible_name, QWidget* parent) {
    QPushButton* b = tab_button(QStringLiteral("🗑️"), Role::Danger, Variant::Outline, parent);
    b->setAccessibleName(accessible_name);
    // A floor, not an exact width: with a zero 7 pixels wide it is 4 * 7 + 22 = 50.
    b->setMinimumWidth(b->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 4 + 22);
    b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return b;
}

QHBoxLayout* right_aligned_row(std::initializer_list<QPushButton*> buttons) {
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(1);
    for (QPushButton* b : buttons) row->addWidget(b);
    return row;
}

LinesTextEdit::LinesTextEdit(int lines, int point_size, QWidget* parent)
    : QPlainTextEdit(parent), lines_(lines) {
    setFont(arial_font(point_size));
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // A word longer than the line must break anywhere, as there is no horizontal bar to reach its
    // end.
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTabChangesFocus(true);
}

int LinesTextEdit::height_for(int lines) const {
    const int frame = 2 * frameWidth() + static_cast<int>(2 * document()->documentMargin()) +
                      contentsMargins().top() + contentsMargins().bottom();
    // Five lines spaced 16 pixels apart, with a 1-pixel frame, a document margin of 4 and no
    // contents margins, need 80 + 2 + 8 = 90.
    return lines * fontMetrics().lineSpacing() + frame;
}

QSize LinesTextEdit::sizeHint() const {
    return {QPlainTextEdit::sizeHint().width(), height_for(lines_)};
}

QSize LinesTextEdit::minimumSizeHint() const {
    // A six-line box can shrink to two lines; a one-line box keeps its one.
    return {QPlainTextEdit::minimumSizeHint().width(), height_for(std::min(lines_, 2))};
}

}  // namespace kelvora::gui
