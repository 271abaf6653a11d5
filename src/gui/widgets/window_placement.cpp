/*
 * Centres a window over its parent's top-level window, or over the screen when there is none, and
 * keeps it inside the available screen area. The calculations use the outer frame, since move()
 * positions that while resize() sets the inner size. Resizing comes before centring because
 * centring reads the current size.
 */
#include "gui/widgets/window_placement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>
#include <algorithm>

namespace kelvora {

QScreen* opening_screen(const QWidget* window) {
    const QWidget* parent = window->parentWidget() ? window->parentWidget()->window() : nullptr;
    if (parent && parent->screen()) return parent->screen();
    if (window->screen()) return window->screen();
    return QGuiApplication::primaryScreen();
}

QMargins frame_margins(const QWidget* window) {
    if (window->isVisible()) {
        const QRect frame = window->frameGeometry();
        const QRect inner = window->geometry();
        const QMargins real(inner.left() - frame.left(), inner.top() - frame.top(),
                            frame.right() - inner.right(), frame.bottom() - inner.bottom());
        // A hidden window, or one with no top border reported, falls through to fixed estimates.
        if (real.top() > 0) return real;
    }
    return QMargins(4, 32, 4, 4);
}

QRect clamp_into(const QRect& frame, const QRect& area) {
    if (area.isEmpty()) return frame;
    // Shrinking first keeps the upper bounds below from falling under the lower ones, as
    // std::clamp requires. QRect's right() is left + width - 1, hence the + 1: in an area from 0
    // to 999, a 300-wide frame may start at 700 at most.
    QRect out(frame.topLeft(), frame.size().boundedTo(area.size()));
    out.moveLeft(std::clamp(out.left(), area.left(), area.right() - out.width() + 1));
    out.moveTop(std::clamp(out.top(), area.top(), area.bottom() - out.height() + 1));
    return out;
}

void center_over_parent(QWidget* window) {
    const QScreen* screen = opening_screen(window);
    const QRect area = screen ? screen->availableGeometry() : QRect();
    const QWidget* parent = window->parentWidget() ? window->parentWidget()->window() : nullptr;
    const QRect over =
        parent && parent->frameGeometry().width() > 0 ? parent->frameGeometry() : area;
    const QMargins m = frame_margins(window);
    QRect frame(QPoint(), window->size().grownBy(m));
    if (over.isValid()) frame.moveCenter(over.center());
    frame = clamp_into(frame, area);
    window->move(frame.topLeft());
}

void fit_to_screen(QWidget* window, QSize wanted) {
    const QScreen* screen = opening_screen(window);
    if (screen) {
        const QMargins m = frame_margins(window);
        const QSize room = screen->availableGeometry().size().shrunkBy(m);
        wanted = wanted.boundedTo(room);
    }
    // The minimum size wins over the screen's room.
    window->resize(wanted.expandedTo(window->minimumSize()));
    center_over_parent(window);
}

}  // namespace kelvora
