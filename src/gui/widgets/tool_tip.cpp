/*
 * Shows a small label below a widget a short while after the pointer enters it. An event filter on
 * the widget turns Enter into a timer restart, and the timeout creates the label. Leaving,
 * pressing or hiding the widget cancels the timer and drops the label, so a widget has at most one
 * hint pending or visible.
 */
#include "tool_tip.h"

#include <QEvent>
#include <QLabel>
#include <QTimer>
#include <QWidget>

namespace kelvora {

namespace {
constexpr int HINT_DELAY_MS = 700;
}

ToolTip::ToolTip(QWidget* widget, const QString& text)
    : QObject(widget), widget_(widget), text_(text), timer_(new QTimer(this)) {
    timer_->setSingleShot(true);
    timer_->setInterval(HINT_DELAY_MS);
    connect(timer_, &QTimer::timeout, this, &ToolTip::show_tip);
    widget_->installEventFilter(this);
}

ToolTip::~ToolTip() {
    // The label is created without a parent, so Qt would not delete it along with this object.
    if (tip_) tip_->deleteLater();
}

bool ToolTip::is_pending() const { return timer_->isActive(); }
bool ToolTip::is_shown() const { return tip_ && tip_->isVisible(); }

void ToolTip::show_now() {
    // Does nothing unless a hint is waiting, so the pointer must have entered first.
    if (!timer_->isActive()) return;
    timer_->stop();
    show_tip();
}

bool ToolTip::eventFilter(QObject* watched, QEvent* event) {
    if (watched == widget_) {
        switch (event->type()) {
            case QEvent::Enter:
                schedule();
                break;
            case QEvent::Leave:
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonDblClick:
            case QEvent::Hide:
                unschedule_and_hide();
                break;
            default:
                break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void ToolTip::schedule() {
    unschedule_and_hide();
    timer_->start();
}

void ToolTip::unschedule_and_hide() {
    timer_->stop();
    if (tip_) {
        tip_->hide();
        tip_->deleteLater();
        tip_ = nullptr;
    }
}

void ToolTip::show_tip() {
    if (tip_) return;
    auto* label = new QLabel(text_, nullptr,
                             Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    // Keeps keyboard focus in the window the user is working in.
    label->setAttribute(Qt::WA_ShowWithoutActivating);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->setStyleSheet(
        "QLabel { background: #FFFFE0; color: black; border: 1px solid black;"
        " font-family: 'Segoe UI'; font-size: 9pt; padding: 2px 4px; }");
    label->adjustSize();
    // For a widget 30 pixels high the label starts at (20, 35) from its top-left corner.
    label->move(widget_->mapToGlobal(QPoint(20, widget_->height() + 5)));
    label->show();
    tip_ = label;
}

void add_hover_hint(QWidget* widget, const QString& text) {
    new ToolTip(widget, text);
    widget->setAccessibleDescription(text);
}

}  // namespace kelvora
