/*
 * Draws a checkable button as a sliding switch with a caption. QAbstractButton keeps the checked
 * state and handles clicks and keys; this code supplies the size, the clickable area and the
 * painting, which reads the state afresh each time.
 */
#include "toggle_switch.h"

#include <QPainter>
#include <QPainterPath>

namespace kelvora::gui {

namespace {
// Pixel sizes shared by sizeHint() and paintEvent(), which must agree or the caption is cut off.
constexpr int TRACK_W = 30;
constexpr int TRACK_H = 16;
constexpr int GAP = 6;
}  // namespace

ToggleSwitch::ToggleSwitch(const QString& text, QWidget* parent) : QAbstractButton(parent) {
    setText(text);
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

void ToggleSwitch::set_text_color(const QColor& color) {
    text_color_ = color;
    custom_text_color_ = true;
    update();
}

// A caption 40 pixels wide gives 30 + 6 + 40 + 2 = 78; without one the width is 32.
QSize ToggleSwitch::sizeHint() const {
    const QFontMetrics fm(font());
    const int text_w = text().isEmpty() ? 0 : GAP + fm.horizontalAdvance(text());
    return {TRACK_W + text_w + 2, std::max(TRACK_H + 2, fm.height() + 2)};
}

// The caption toggles the switch too, not just the track.
bool ToggleSwitch::hitButton(const QPoint& pos) const { return rect().contains(pos); }

void ToggleSwitch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int top = (height() - TRACK_H) / 2;
    // Starts at 1 to leave room for the focus ring, which is one pixel larger on each side.
    const QRectF track(1, top, TRACK_W, TRACK_H);
    const bool on = isChecked();
    QColor track_color = on ? QColor("#0d6efd") : QColor("#adb5bd");
    if (!isEnabled()) track_color = QColor("#dee2e6");
    p.setPen(Qt::NoPen);
    p.setBrush(track_color);
    p.drawRoundedRect(track, TRACK_H / 2.0, TRACK_H / 2.0);
    const qreal knob = TRACK_H - 4;
    // The knob is 12 wide and keeps 2 pixels from the track's end: x is 17 when on, 3 when off.
    const qreal knob_x = on ? track.right() - knob - 2 : track.left() + 2;
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(knob_x, top + 2, knob, knob));
    if (hasFocus()) {
        p.setPen(QPen(QColor("#86b7fe"), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(track.adjusted(-1, -1, 1, 1), TRACK_H / 2.0 + 1, TRACK_H / 2.0 + 1);
    }
    if (!text().isEmpty()) {
        p.setPen(custom_text_color_ ? text_color_ : palette().color(QPalette::WindowText));
        const QRect text_rect(TRACK_W + GAP + 1, 0, width() - TRACK_W - GAP - 1, height());
        p.drawText(text_rect, Qt::AlignVCenter | Qt::AlignLeft, text());
    }
}

}  // namespace kelvora::gui
