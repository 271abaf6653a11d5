#pragma once
#include <QPointer>
#include <QWidget>

namespace kelvora {

// Centres a secondary window over its parent window (or the screen when it has none).
inline void center_over_parent(QWidget* window) {
    QWidget* parent = window->parentWidget() ? window->parentWidget()->window() : nullptr;
    const QRect area = parent ? parent->frameGeometry() : QRect();
    if (area.isValid() && area.width() > 0) {
        QRect g = window->frameGeometry();
        g.moveCenter(area.center());
        window->move(g.topLeft());
    }
}

// One window of a kind per tab: the open one comes forward, otherwise `make()` builds one, which
// `slot` then follows (it empties when the window is gone) and which is shown and activated.
template <class Window, class Make>
void raise_or_open(QPointer<Window>& slot, Make make) {
    if (slot) {
        slot->raise();
        return;
    }
    Window* window = make();
    slot = window;
    window->show();
    window->activateWindow();
}

}  // namespace kelvora
